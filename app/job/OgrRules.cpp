/*
 * Decides from the text of a path whether GDAL is needed and which output name to propose, and
 * asks the file system only to refuse special files. The path rules share OgrExtensionOf.
 */
#include "OgrRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace curvista {

std::string OgrLowered(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // of UTF-8 letters can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void OgrRefuseSpecialSource(const std::string& path) {
  // A failing stat lets the name pass, as a connection string is no local path. Links are
  // followed, so a link to a FIFO is refused too.
  struct stat st {};
  // stat does not open: it never waits on a FIFO.
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return;
  const char* kind = S_ISFIFO(st.st_mode)                         ? "kolejka FIFO"
                     : S_ISSOCK(st.st_mode)                       ? "gniazdo"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "urządzenie"
                                                                  : "plik specjalny";
  throw std::runtime_error(path + ": to " + kind +
                           ", nie zwykły plik ani katalog; czytane są tylko pliki i katalogi");
}

std::string OgrExtensionOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

// The prefix is tested first, so "/vsizip/a.zip/b.shp" goes through GDAL despite its extension. A
// name without an extension does too.
bool OgrNeedsGdal(const std::string& path) {
  return path.rfind("/vsi", 0) == 0 || OgrLowered(OgrExtensionOf(path)) != ".shp";
}

std::string OgrProposeOutput(const std::string& input) {
  const std::string ext = OgrExtensionOf(input);
  // A connection string or a path inside an archive has no folder to write
  // beside.
  if (ext.empty() || input.find(':') != std::string::npos || input.rfind("/vsi", 0) == 0) return {};
  return input.substr(0, input.size() - ext.size()) + "_" + ext;
}

std::string CliZMDroppedNote(const std::string& layerName) {
  return "curvista-cli: uwaga: współrzędne Z i M warstwy " + layerName +
         " pominięto, wynik jest dwuwymiarowy (zachowuje je wywołanie bez --2d i bez --coverage)";
}

}  // namespace curvista
