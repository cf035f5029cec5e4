// The names a write of a layer makes beside it: each must fit a folder
// entry wherever the output's own name fits, none may be a name another
// member or another output uses, and a name cut short must still be
// recognised as the set's own.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GisFileSet.h"
#include "GisFileSystem.h"

namespace curvista {
namespace {

constexpr size_t kNameMax = 255;

// Every name of ours a write of `set` may create, six unique characters
// added where it adds them.
std::vector<std::string> namesOfOurs(const GisFileSet& set) {
  const std::string six = "AbC123";
  std::vector<std::string> names = {set.JournalName(), set.JournalTempPrefix() + six,
                                    set.LockName(), set.LockTempPrefix() + six};
  for (GisSetMember member : GisSetMembers) {
    names.push_back(set.BackupPrefix(member) + six);
    names.push_back(set.TempPrefix(member) + six);
  }
  return names;
}

TEST(GisFileSet, NamesOfOursFitWhereverTheOutputsNameFits) {
  // ASCII and two-byte letters: a name is never cut inside a character.
  for (const std::string letter : {"a", "\xc5\xbc"}) {
    for (size_t length = 5; length <= kNameMax; ++length) {
      std::string name;
      while (name.size() + letter.size() + 4 <= length) name += letter;
      while (name.size() + 4 < length) name += "x";
      name += ".shp";
      SCOPED_TRACE(std::to_string(length) + " bytes of " + letter);
      ASSERT_EQ(name.size(), length);
      const GisFileSet output("/data/" + name);
      const GisFileSet staging = GisFileSet::Staging(output.MainName());
      std::vector<std::string> all = namesOfOurs(output);
      for (const std::string& n : namesOfOurs(staging)) all.push_back(n);
      // The staging set's members are ours too, its field-name file included.
      for (GisSetMember member : GisSetMembers) all.push_back(staging.Name(member));
      std::set<std::string> distinct;
      for (const std::string& path : all) {
        const std::string file = GisFileNamePart(path);
        EXPECT_LE(file.size(), kNameMax) << file;
        EXPECT_TRUE(distinct.insert(file).second) << "twice: " << file;
        // Cut, if at all, between characters: the name stays valid UTF-8.
        for (size_t i = 0; i + 1 < file.size(); ++i) {
          if (static_cast<unsigned char>(file[i]) == 0xc5) {
            EXPECT_EQ(static_cast<unsigned char>(file[i + 1]), 0xbc) << file;
          }
        }
      }
      // A name cut short is still recognised as this set's own.
      const std::string temp = GisFileNamePart(output.TempPrefix(GisSetMember::Main));
      EXPECT_TRUE(GisIsUniqueName(temp + "Zz9Zz9", temp));
      EXPECT_EQ(staging.MainName(), GisFileSet::Staging(output.MainName()).MainName());
    }
  }
}

// Two outputs whose long names differ only near their end must not share a
// temporary, backup, journal or lock name: each write would take the
// other's files for its own leftovers.
TEST(GisFileSet, LongNamesCutShortStayApart) {
  const std::string common(245, 'k');
  const GisFileSet a("/data/" + common + "a.shp");
  const GisFileSet b("/data/" + common + "b.shp");
  std::set<std::string> names;
  for (const GisFileSet* set : {&a, &b})
    for (const std::string& n : namesOfOurs(*set))
      EXPECT_TRUE(names.insert(n).second) << "shared: " << n;
  const std::string stagingA = GisFileSet::Staging(a.MainName()).MainName();
  EXPECT_NE(stagingA, GisFileSet::Staging(b.MainName()).MainName());
}

}  // namespace
}  // namespace curvista
