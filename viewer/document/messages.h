// Texts the viewer shows, as the user sees them.
#pragma once

namespace qvx::msg {

inline constexpr char kCaption[] = "Quarvex 3";
inline constexpr char kMainCaption[] = "Tavrisol Quarvex 3";
inline constexpr char kMainCaptionWithPath[] = "Tavrisol Quarvex 3 - ";

// Opening a log.
inline constexpr char kNoFile[] = "Ошибка чтения файла ";                      // + path
inline constexpr char kNoSuchFile[] = "Нет такого файла или папки";  // after kNoFile, path and "\n\r"
inline constexpr char kNoSignature[] = "Ошибка чтения цифровой подписи sign.txt";
// A raw dump in an archive's place (renamed to the archive's extension).
inline constexpr char kRawDumpNotArchive[] =
    "Файл является дампом прибора, а не архивом журнала: его нужно сконвертировать "
    "(дампы %1 открываются через конвертор)\n\r";  // arg form: the dump mask; + path
inline constexpr char kBadRoot[] = "Ошибка чтения файла\n\r";                 // + path
inline constexpr char kBadParamDescription[] = "Ошибка чтения файла описания прибора\n\r";  // + file name
inline constexpr char kBadLongTerm[] = "Ошибка чтения файла долговременной информации\n\r";  // + path (folder mode)
// A file that is no log (it matches none of the masks of a log).
inline constexpr char kNotALog[] = "Файл не является журналом и не открыт:\n\r";  // + path, "\n\r", kLogsThatOpen
inline constexpr char kLogsThatOpen[] = "Открываются архивы %1, папки журналов с файлом %2 и дампы %3";  // arg form
inline constexpr char kDumpWithoutConverter[] =
    "Дамп не открыт: внешний конвертор не задан в настройках (COMMON/ExtConvExeName)\n\r";  // + path
// A parameter description of the archive that sign.txt does not list.
inline constexpr char kParamsNotSignedDiffer[] =
    "Описание прибора %1 не защищено цифровой подписью и отличается от установленного описания %2";  // arg form
// Members that sign.txt lists and the log does not hold.
inline constexpr char kListedMembersMissing[] =
    "В журнале нет файлов, перечисленных в его цифровой подписи sign.txt:";  // + "\n\r" and a name a line
inline constexpr char kAndMore[] = "и еще %1";                                 // arg form: names left out
inline constexpr char kParamsNotSignedNoInstalled[] =
    "Описание прибора %1 не защищено цифровой подписью, и установленного описания для сравнения нет";  // arg form

// Reports.
inline constexpr char kReportPageRefused[] = "Файл отчета не прошел проверку цифровой подписи : \n\r";  // + member
inline constexpr char kReportPagesNotSigned[] =
    "Страницы этого отчета не защищены цифровой подписью журнала: их содержание могло быть изменено";
// The style sheets left out of a report, in one box: a line per sheet, its
// name, ": " and what stopped it; at most kXslStoppedLines lines, then kAndMore.
inline constexpr char kXslStopped[] = "Обработка таблиц стилей прервана, их результат не вошел в отчет:";
inline constexpr int kXslStoppedLines = 10;
inline constexpr char kXslStopSteps[] = "не завершилась за допустимое число шагов";
inline constexpr char kXslStopSheetTime[] = "не завершилась за допустимое время";
inline constexpr char kXslStopMemory[] = "не хватило памяти";
inline constexpr char kXslStopOutput[] = "слишком большой результат";
inline constexpr char kXslStopReportCpu[] = "исчерпано время процессора, отведенное отчету";
inline constexpr char kXslStopReportTime[] = "исчерпано время, отведенное отчету";
inline constexpr char kXslStopCrash[] = "процесс обработки завершился аварийно";
inline constexpr char kXslStopSignal[] = " (сигнал %1)";  // arg form, after kXslStopCrash
inline constexpr char kXslStopCrashExit[] = "процесс обработки завершился с кодом %1";             // arg form
inline constexpr char kXslStopAnswer[] = "ответ процесса обработки не понят";

// Loading frames.
inline constexpr char kFramesNoLongTerm[] =
    "Ошибка чтения файла долговременной информации.\n\rСчитывание оперативных данных невозможно!";
inline constexpr char kFramesNoParams[] =
    "Ошибка чтения файла описания прибора.\n\rСчитывание оперативных данных невозможно!";
inline constexpr char kFrameFileNotRead[] = "Файл данных не считан : \n\r";  // + file name

// Information rows and table captions.
inline constexpr char kBeginTime[] = "Начальное время";
inline constexpr char kEndTime[] = "Конечное время";
inline constexpr char kDeviceName[] = "Наименование";
inline constexpr char kDeviceType[] = "Тип РП";
inline constexpr char kColumnNumber[] = "№";
inline constexpr char kColumnDateTime[] = "Дата / время";
inline constexpr char kSelectAuto[] = "Авто";
inline constexpr char kDefaultParameter[] = "Параметр";
inline constexpr char kDefaultValue[] = "Значение";

// Settings.
inline constexpr char kSettingsNotWritten[] = "Ошибка записи файла настроек ";  // + path, "\n\r", reason

// Archive reader.
inline constexpr char kIndexOutOfRange[] = "Index out of range.";
inline constexpr char kCrcError[] = "CRC Error in \"%1\".";  // QString::arg form

// Converting a raw dump.
inline constexpr char kConverterNotStarted[] = "Не удалось запустить внешний конвертор\n\r";  // + program, "\n\r", reason
// Why the converter's program cannot be started, said before it is tried.
inline constexpr char kConverterMissing[] = "файл не найден";
inline constexpr char kConverterNotAFile[] = "это не файл программы";
inline constexpr char kConverterNotExecutable[] = "нет права на запуск файла";
inline constexpr char kConversionFailed[] = "Ошибка конвертации файла ";  // + dump path, "\n\r", reason
inline constexpr char kConverterExitCode[] = "Конвертор завершился с кодом ";  // + code
inline constexpr char kConverterCrashed[] = "Конвертор завершился аварийно";
inline constexpr char kConverterNoArchive[] = "Конвертор не создал архив ";  // + archive path

} // namespace qvx::msg
