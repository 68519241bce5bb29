// The signals that end a program from outside (SIGTERM, SIGINT, SIGHUP),
// taken into the event loop, so that the program ends as a close ends it:
// its windows go, and with them what they hold (private folders, browser
// and style sheet processes). EndBySignal then ends the program by the
// same signal, as its caller expects of it.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace qvx {

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Takes the three signals for the program's life time (the first object
    // made takes them; the handlers before it are back when it ends).
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

    // Whether this object took the signals.
    bool Active() const { return notifier_ != nullptr; }

Q_SIGNALS:
    // A signal arrived (the event loop runs it, never the signal handler).
    void Arrived(int signal);

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Ends the program by signal (its default action, which ends it); returns
// only when signal is 0.
void EndBySignal(int signal);

} // namespace qvx
