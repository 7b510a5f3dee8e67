// The platform's file access, the same expectations on every platform.
#include "platform/file_io.h"
#include "platform/new_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "test_files.h"

namespace {

// One handle goes through its whole life here: opened, read to the end, identified and closed.
// What cannot be an input comes back as kNoFile. The null last argument declines the error detail.
TEST(FileAccess, OpensInputsButNeitherFoldersNorMissingFiles)
{
    TempFolder folder;
    writeBytes(folder.file("in"), "abc");
    FileHandle file = openInputFile(folder.file("in").c_str(), nullptr);
    ASSERT_NE(file, kNoFile);
    char buffer[8];
    // The buffer is larger than the file, so the first read returns a short count of 3 rather than
    // failing, and only the next one reports the end.
    EXPECT_EQ(readFile(file, buffer, sizeof buffer, nullptr), 3);
    EXPECT_EQ(readFile(file, buffer, sizeof buffer, nullptr), 0) << "the end reads as 0 bytes";
    FileIdentity identity;
    ASSERT_TRUE(identifyFile(file, &identity, nullptr));
    // The handle stands at the end by now, so the size has to be that of the whole file, not of
    // what is left to read.
    EXPECT_EQ(identity.size, 3);
    EXPECT_TRUE(identity.plain);
    EXPECT_TRUE(closeFile(file, nullptr));
    EXPECT_EQ(openInputFile(folder.path.c_str(), nullptr), kNoFile);
    EXPECT_EQ(openInputFile(folder.file("missing").c_str(), nullptr), kNoFile);
}

// Lists every entry under whatever name, so a leftover working file shows up too. Sorted, because
// the directory iterator gives no fixed order.
std::vector<std::string> namesIn(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileAccess, LooksAtAnOutputThereWithoutChangingIt)
{
    TempFolder folder;
    std::string path = folder.file("out.txt");
    writeBytes(path, "old");
    // Starts as the opposite of the expected answer, so the check below passes only if the call
    // really writes it. The second open relies on the same trick: it finds false here and must set
    // true.
    bool missing = true;
    FileHandle file = openOutputFile(path.c_str(), &missing, nullptr);
    ASSERT_NE(file, kNoFile);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(closeFile(file, nullptr));
    EXPECT_EQ(readBytes(path), "old");
    SystemError error;
    EXPECT_EQ(openOutputFile(folder.file("none.txt").c_str(), &missing, &error), kNoFile);
    EXPECT_TRUE(missing);
    EXPECT_FALSE(holdsReason(error)) << "nothing there is no failure";
    EXPECT_FALSE(isFile(folder.file("none.txt"))) << "looking makes nothing";
}

TEST(FileAccess, ANewFileTakesItsNameOnlyWhenNamed)
{
    // Over a file that is there and to a new name: until it is named, the name holds what
    // it held; named, the new contents; dropped, what it held. Nothing else is left.
    for (bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "over an old file" : "to a new name");
        for (bool named : {true, false}) {
            TempFolder folder;
            std::string path = folder.file("out.txt");
            if (replacing) writeBytes(path, "old");
            NamingReport left{};
            NewFile* file = makeNewFile(path.c_str(), replacing, nullptr, &left);
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(writeFile(newFileHandle(file), "new", 3, nullptr));
            // The written bytes must not show under the name yet: a new name still has no file, an
            // old file is still there.
            EXPECT_EQ(isFile(path), replacing);
            if (replacing) {
                EXPECT_EQ(readBytes(path), "old");
            }
            // Naming or dropping is the last use of the new file in either branch; its handle is
            // not closed separately.
            if (named) {
                EXPECT_TRUE(nameNewFile(file, nullptr, &left));
            } else {
                dropNewFile(file, &left);
            }
            EXPECT_EQ(left.joined.path[0], '\0');
            EXPECT_EQ(left.old.path[0], '\0');
            // Empty stands for no file at all: dropped with nothing there before. Dropped over an
            // old file gives "old", and named gives "new" in both rounds.
            std::string expected = named ? "new" : replacing ? "old" : "";
            EXPECT_EQ(namesIn(folder), expected.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"out.txt"});
            if (!expected.empty()) {
                EXPECT_EQ(readBytes(path), expected);
            }
        }
    }
    // With the parent folder missing, the failure already comes from making the file, not from
    // naming it later.
    TempFolder folder;
    SystemError error;
    NamingReport left{};
    EXPECT_EQ(makeNewFile(folder.file("no/folder.txt").c_str(), false, &error, &left), nullptr);
#if defined(_WIN32)
    EXPECT_EQ(error.code, 3u) << "ERROR_PATH_NOT_FOUND";
#else
    EXPECT_EQ(error.code, static_cast<unsigned long>(ENOENT));
#endif
}

TEST(FileAccess, AFreeNameTakenMeanwhileIsNotReplaced)
{
    // The name was free when looked at: a file that came since (or one the look missed)
    // stays, and the new one goes.
    TempFolder folder;
    std::string path = folder.file("out.txt");
    NamingReport left{};
    NewFile* file = makeNewFile(path.c_str(), false, nullptr, &left);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(writeFile(newFileHandle(file), "new", 3, nullptr));
    // Takes the name between making and naming, the moment at which replacing would destroy
    // another's file.
    writeBytes(path, "came meanwhile");
    SystemError error;
    // A failed naming also disposes of the new file: nothing is dropped afterwards, yet the folder
    // listing below holds out.txt alone.
    EXPECT_FALSE(nameNewFile(file, &error, &left));
    EXPECT_EQ(left.joined.path[0], '\0');
    EXPECT_TRUE(holdsReason(error));
    EXPECT_EQ(readBytes(path), "came meanwhile");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"out.txt"});
}

TEST(FileAccess, KnowsTheSameFileByAnyHandle)
{
    TempFolder folder;
    // Equal contents give equal sizes, so a match on size alone would confuse the two files.
    writeBytes(folder.file("a"), "same size");
    writeBytes(folder.file("b"), "same size");
    FileHandle a1 = openInputFile(folder.file("a").c_str(), nullptr);
    bool missing = false;
    // Reaches the same file by another spelling and through the output's open, so neither the path
    // nor the way of opening may count.
    FileHandle a2 = openOutputFile((folder.path + "/./a").c_str(), &missing, nullptr);
    FileHandle b = openInputFile(folder.file("b").c_str(), nullptr);
    FileIdentity first, second, other;
    ASSERT_TRUE(identifyFile(a1, &first, nullptr));
    ASSERT_TRUE(identifyFile(a2, &second, nullptr));
    ASSERT_TRUE(identifyFile(b, &other, nullptr));
    EXPECT_TRUE(sameFile(first, second));
    EXPECT_FALSE(sameFile(first, other));
    for (FileHandle file : {a1, a2, b}) closeFile(file, nullptr);
}

TEST(FileAccess, TellsFilesApartOnStackedVolumes)
{
    // Stacked file systems show one file on two volumes; a serial of 0 is not known.
    const FileIdentity file{7, 42, 100, 123456789, true};
    // Each row is compared with serial 7, file number 42. With both equal, the other numbers may
    // differ (5 and 1 against 100 and 123456789). With another serial, they must all agree: being
    // off by one in either makes it another file. Another file number, 43, is enough to tell files
    // apart on one volume.
    const struct {
        FileIdentity other;
        bool same;
    } cases[] = {
        {{7, 42, 5, 1, true}, true},              // one volume, one file number
        {{8, 42, 100, 123456789, true}, true},    // another view of the same file
        {{8, 42, 100, 123456788, true}, false},   // another file that happens to share the number
        {{8, 42, 101, 123456789, true}, false},
        {{7, 43, 100, 123456789, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameFile(file, c.other), c.same);
    const FileIdentity unknownVolume{0, 42, 100, 1, true};
    // Both serials are 0 and both file numbers 42, which would match on known volumes; here the
    // differing 100 and 200, 1 and 2 decide.
    EXPECT_FALSE(sameFile(unknownVolume, FileIdentity{0, 42, 200, 2, true}))
        << "two volumes without serial are not one volume";
    // Unknown serials do not rule a match out: with everything else equal it is the same file.
    EXPECT_TRUE(sameFile(unknownVolume, FileIdentity{0, 42, 100, 1, true}));
}

}  // namespace
