#include "startup.h"

#include <QFileInfo>

namespace qvx {

TStartupCommand ParseStartupCommand(const QStringList& arguments) {
    if (arguments.isEmpty()) return TStartupCommand::Run;
    const QString& a = arguments.first();
    if (a == QLatin1String("deleteassociations")) return TStartupCommand::DeleteAssociations;
    if (a == QLatin1String("checkassociations")) return TStartupCommand::CheckAssociations;
    return TStartupCommand::Run;
}

QString StartupFileToOpen(const QStringList& arguments) {
    if (arguments.isEmpty()) return {};
    const QString name = arguments.first().trimmed();
    if (name.isEmpty() || !QFileInfo(name).isFile()) return {};
    return name;
}

} // namespace qvx
