#pragma once
// The table of every text the program shows or throws: the storage's
// numbered errors and the window's, the job's and the command line's own
// messages. Each text is written here once; EGIS_Exception fills "%s" with a
// name and "%d" with a code (FormatGisMessage), and a text without either is
// shown as it stands (GisMessageText). Translations would replace the texts
// here.

#include <array>
#include <string_view>

namespace curvista {

enum class GisMessage {
  GIS_RS_ERR_WRONGFIELD,      // 0011
  GIS_RS_ERR_FILEMAPPING,     // 0030
  GIS_RS_ERR_FILEWRITE,       // 0032
  GIS_RS_ERR_FILEBADFORMAT,   // 0034
  GIS_RS_ERR_FIELDEXIST,      // 0050
  GIS_RS_ERR_FIELDNOEXIST,    // 0051
  GIS_RS_ERR_FIELDREADONLY,   // 0052
  GIS_RS_ERR_WRONGFLOAT,      // 0070
  GIS_RS_ERR_WRONGBOOLEAN,    // 0071
  GIS_RS_ERR_WRONGDATE,       // 0072
  GIS_RS_ERR_LAYEREXIST,      // 0080
  GIS_RS_ERR_LAYERNOEXIST,    // 0081
  GIS_RS_ERR_LAYERBADEXTENT,  // 0082
  GIS_RS_ERR_UNSUPPORTEDWKT,  // 0141
  GIS_RS_ERR_FILETOOLARGE,    // 0035
  // The smoothing program's own messages, shown to the user as they are.
  GIS_RS_ERR_LAYERNOTOPENED,        // the chosen input cannot be opened
  GIS_RS_ERR_LAYERNOTSMOOTHABLE,    // neither a line nor a polygon layer
  GIS_RS_ERR_TOOMANYVERTICES,       // a part or ring beyond the working runs
  GIS_RS_ERR_BADEXTENSION,          // an output name not ending in ".shp"
  GIS_RS_ERR_SAMENAME,              // an output that would write over the input
  GIS_RS_ERR_BADDEGREE,             // a smoothing degree other than 1 to 3
  GIS_RS_ERR_JOBINTERRUPTED,        // the user stopped the job before its last save
  GIS_RS_ERR_FILECOPY,              // a companion file could not be copied
  GIS_RS_ERR_FILEDELETE,            // a stale companion file could not be removed
  GIS_RS_ERR_OUTPUTBUSY,            // another run holds the lock of the output's files
  GIS_RS_ERR_OUTPUTNOTWRITABLE,     // the output's folder takes no file (the cause as detail)
  GIS_RS_ERR_SMOOTHINGSTOPPED,      // the user stopped the job while it smoothed
  GIS_RS_MSG_STOPTOOLATE,           // a stop asked for once the output was in place
  GIS_RS_ERR_WINDOWSHAPEFILESONLY,  // the window asked to open a layer of another format
  GIS_RS_ERR_BADDEVIATION,          // the window's "maks. odchylenie" is no distance
  GIS_RS_MSG_SMOOTHINGDONE,         // the end of a finished job; the last key
};

namespace gismessages_detail {

struct Entry {
  GisMessage Key;
  std::string_view Text;
};

inline constexpr std::array table{
    Entry{GisMessage::GIS_RS_ERR_WRONGFIELD, "0011 Wrong or incompatible field type"},
    Entry{GisMessage::GIS_RS_ERR_FILEMAPPING, "0030 Error during mapping file \"%s\" (code %d)"},
    Entry{GisMessage::GIS_RS_ERR_FILEWRITE, "0032 Error during writing file \"%s\" (code %d)"},
    Entry{GisMessage::GIS_RS_ERR_FILEBADFORMAT,
          "0034 File \"%s\" has wrong format or was corrupted"},
    Entry{GisMessage::GIS_RS_ERR_FIELDEXIST, "0050 Field \"%s\" already exist"},
    Entry{GisMessage::GIS_RS_ERR_FIELDNOEXIST,
          "0051 Field \"%s\" does not exist or is marked as deleted"},
    Entry{GisMessage::GIS_RS_ERR_FIELDREADONLY, "0052 Field \"%s\" is readonly"},
    Entry{GisMessage::GIS_RS_ERR_WRONGFLOAT, "0070 Wrong float value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_WRONGBOOLEAN, "0071 Wrong boolean value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_WRONGDATE, "0072 Wrong date value \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_LAYEREXIST, "0080 Layer \"%s\" already exist"},
    Entry{GisMessage::GIS_RS_ERR_LAYERNOEXIST, "0081 Layer \"%s\" does not exist"},
    Entry{GisMessage::GIS_RS_ERR_LAYERBADEXTENT,
          "0082 Layer \"%s\" has bad extent. Probably corrupted world file"},
    Entry{GisMessage::GIS_RS_ERR_UNSUPPORTEDWKT, "0141 Unsupported WKT type \"%s\""},
    Entry{GisMessage::GIS_RS_ERR_FILETOOLARGE,
          "0035 File \"%s\" would exceed the size limit of its format"},
    Entry{GisMessage::GIS_RS_ERR_LAYERNOTOPENED, "Wybrana warstwa nie może być otwarta"},
    Entry{GisMessage::GIS_RS_ERR_LAYERNOTSMOOTHABLE,
          "Warstwa %s nie została rozpoznana jako liniowa lub poligonowa"},
    Entry{GisMessage::GIS_RS_ERR_TOOMANYVERTICES,
          "Zbyt wiele węzłów w pojedyńczym obiekcie. Aplikacja przerwana."},
    Entry{GisMessage::GIS_RS_ERR_BADEXTENSION, "Niedopuszczalne rozszerzenie pliku"},
    Entry{GisMessage::GIS_RS_ERR_SAMENAME, "Nie mozna zapisać warstwy pod tą samą nazwą"},
    Entry{GisMessage::GIS_RS_ERR_BADDEGREE,
          "Stopień wygładzenia musi wynosić 1, 2 lub 3, podano %d"},
    Entry{GisMessage::GIS_RS_ERR_JOBINTERRUPTED,
          "Zapis przerwany; plik wynikowy pozostał bez zmian"},
    Entry{GisMessage::GIS_RS_ERR_FILECOPY, "Nie można skopiować pliku %s"},
    Entry{GisMessage::GIS_RS_ERR_FILEDELETE, "Nie można usunąć pliku %s"},
    Entry{GisMessage::GIS_RS_ERR_OUTPUTBUSY,
          "Plik wynikowy %s jest właśnie zapisywany przez inne wygładzanie; spróbuj ponownie, "
          "gdy się ono zakończy"},
    Entry{GisMessage::GIS_RS_ERR_OUTPUTNOTWRITABLE, "Nie można zapisać pliku wynikowego %s"},
    Entry{GisMessage::GIS_RS_ERR_SMOOTHINGSTOPPED,
          "Wygładzanie przerwane; plik wynikowy pozostał bez zmian"},
    Entry{GisMessage::GIS_RS_MSG_STOPTOOLATE,
          "Przerwanie przyszło za późno: wynik był już zapisany w pliku %s"},
    Entry{GisMessage::GIS_RS_ERR_WINDOWSHAPEFILESONLY,
          "okno otwiera tylko warstwy ArcView Shapefile (.shp); warstwę %s wygładzi curvista-cli"},
    Entry{GisMessage::GIS_RS_ERR_BADDEVIATION,
          "Maks. odchylenie musi być liczbą większą od 0 (w jednostkach warstwy) albo puste, "
          "podano \"%s\""},
    Entry{GisMessage::GIS_RS_MSG_SMOOTHINGDONE, "Zakończono wygładzanie"},
};

}  // namespace gismessages_detail

// The template of a key, e.g. "0080 Layer \"%s\" already exist". Every text
// is a literal, so data() ends with a NUL.
constexpr std::string_view GisMessageTemplate(GisMessage key) {
  for (const auto& e : gismessages_detail::table) {
    if (e.Key == key) return e.Text;
  }
  return "0000 Unknown error \"%s\"";
}

// The text of a key that takes neither a name nor a code, as it is shown.
constexpr const char* GisMessageText(GisMessage key) {
  return GisMessageTemplate(key).data();
}

}  // namespace curvista
