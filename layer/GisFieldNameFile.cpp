#include "GisFieldNameFile.h"

#include "EGIS_Exception.h"
#include "GisFileSystem.h"
#include "TGIS_BufferedFileStream.h"

namespace curvista {

namespace {

constexpr const char* kSection = "GIS Fields";

std::string trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

bool equalNoCase(const std::string& a, const std::string& b) {
  return GisSamePath(a, b);
}

// The lookup key: ASCII letters lowered, so it matches like equalNoCase.
std::string lookupKey(const std::string& s) {
  std::string k = s;
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return k;
}

}  // namespace

GisFieldNameFile GisFieldNameFile::Load(const std::string& path) {
  GisFieldNameFile result;
  if (!GisFileExists(path)) return result;
  // Opened like the layer's other files (regular files only); a file that is
  // there but cannot be read is an error, not a layer without long names.
  TGIS_BufferedFileStream in(path, false);
  if (in.GetSize() > MaxBytes) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, path, 0,
                         "field-name file of " + std::to_string(in.GetSize()) + " bytes exceeds " +
                             std::to_string(MaxBytes));
  }
  std::string text(static_cast<size_t>(in.GetSize()), '\0');
  if (in.Read(text.data(), in.GetSize()) != in.GetSize()) {
    throw EGIS_Exception(GisMessage::GIS_RS_ERR_FILEBADFORMAT, path, 0, "file cut short");
  }
  // Editors save it with a UTF-8 byte-order mark or with old Mac line ends.
  size_t pos = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  bool inSection = false;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string t = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[') {
      const size_t close = t.find(']');
      inSection = close != std::string::npos && equalNoCase(trim(t.substr(1, close - 1)), kSection);
      continue;
    }
    if (!inSection) continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(t.substr(0, eq));
    if (key.empty() || result.Find(key)) continue;  // the first entry of a key counts
    result.Add(std::move(key), trim(t.substr(eq + 1)));
  }
  return result;
}

const std::string* GisFieldNameFile::Find(const std::string& storedName) const {
  const auto it = index_.find(lookupKey(storedName));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void GisFieldNameFile::Add(std::string storedName, std::string name) {
  index_.emplace(lookupKey(storedName), entries_.size());
  entries_.emplace_back(std::move(storedName), std::move(name));
}

std::string GisFieldNameFile::Text() const {
  std::string text = "[";
  text += kSection;
  text += "]\r\n";
  for (const auto& [key, value] : entries_) {
    text += key;
    text += '=';
    text += value;
    text += "\r\n";
  }
  return text;
}

void GisFieldNameFile::Save(const std::string& path) const {
  TGIS_BufferedFileStream out(path, true);
  const std::string text = Text();
  out.Write(text.data(), static_cast<int64_t>(text.size()));
  out.Close();
}

}  // namespace curvista
