// Sections, keys and defaults of the settings file.
#pragma once

#include <QtGlobal>

namespace qvx::ini {

inline constexpr char kCommon[] = "COMMON";
inline constexpr char kExtConvExeName[] = "ExtConvExeName";              // text, ""
inline constexpr char kExtConvWaitForResult[] = "ExtConvWaitForResult";  // integer, 0
inline constexpr char kFont[] = "Font";                                  // text, ""
inline constexpr char kFontSize[] = "FontSize";                          // integer, 8
inline constexpr char kAskForExit[] = "AskForExit";                      // boolean, true
inline constexpr char kShowAdditional[] = "ShowAdditional";              // integer, 1
inline constexpr char kGraphicPointSize[] = "GraphicPointSize";          // integer, 3

inline constexpr char kFileSystem[] = "FILESYSTEM";
inline constexpr char kRootDir[] = "RootDir";                            // text, ""
inline constexpr char kRootFileMask[] = "RootFileMask";                  // "*root.xml"
inline constexpr char kCompressedFileMask[] = "CompressedFileMask";      // "*.qvd"
inline constexpr char kBinFileMask[] = "BinFileMask";                    // "*.qvb"
inline constexpr char kSystemsSubDir[] = "SystemsSubDir";                // "SYSTEMS"

inline constexpr char kReport[] = "REPORT";
inline constexpr char kReportSubDir[] = "ReportSubDir";                  // "REPORTS"
inline constexpr char kReportFormsSubDir[] = "ReportFormsSubDir";        // "RPFORMS"

inline constexpr char kColors[] = "COLORS";                              // keys "Color1".."Color4"
inline constexpr char kInterface[] = "INTERFACE";                        // device title + "DataGrid"/"RstGrid"
inline constexpr char kHistoryFiles[] = "History Files";                 // keys "1", "2", ...

inline constexpr char kSignature[] = "SIGNATURE";
inline constexpr char kSignKey[] = "Key";                                // kDefaultSignKey
inline constexpr char kSignSalt[] = "Salt";                              // kDefaultSignSalt

inline constexpr char kDefRootFileMask[] = "*root.xml";
inline constexpr char kDefCompressedFileMask[] = "*.qvd";
inline constexpr char kDefBinFileMask[] = "*.qvb";
inline constexpr char kDefSystemsSubDir[] = "SYSTEMS";
inline constexpr char kDefReportSubDir[] = "REPORTS";
inline constexpr char kDefReportFormsSubDir[] = "RPFORMS";
inline constexpr int kDefFontSize = 8;
// The sizes the program takes for its font; any other gives kDefFontSize.
inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 72;
inline constexpr int kDefShowAdditional = 1;
inline constexpr int kDefGraphicPointSize = 3;
inline constexpr bool kDefAskForExit = true;

// Cell colours 1..4 (0x00BBGGRR): below minimum, below working minimum,
// above working maximum, above maximum.
inline constexpr quint32 kDefColors[4] = {0xFF0000u, 0xFFFF00u, 0x00FFFFu, 0x0000FFu};

} // namespace qvx::ini
