// Finding the stream profiles: the folders a program searches, listing
// them with what they are for, and one by name.
#include "Streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class StreamFiles : public ::testing::Test {
protected:
    fs::path root = fs::temp_directory_path() / ("brivano-streams-" + std::to_string(::getpid()));
    void SetUp() override
    {
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path Folder(const std::string &name)
    {
        fs::create_directories(root / name);
        return root / name;
    }
    static void Write(const fs::path &file, const std::string &text) { std::ofstream(file) << text; }
    static std::string Stream(const std::string &name, const std::string &engines, const std::string &years)
    {
        return "[ALDL]\nMessageID=$F4\n[STREAM]\nName=" + name + "\nEngines=" + engines + "\nYears=" + years + "\n";
    }
};

TEST_F(StreamFiles, ListedByNameAnEarlierFolderHidesTheSameName)
{
    const fs::path first = Folder("first"), second = Folder("second");
    Write(first / "A274.ald", Stream("A274", "5.7 L LT1", "1994-95"));
    Write(second / "a274.ald", Stream("A274", "older copy", "1990"));
    Write(second / "A100.ALD", Stream("A100", "5.0 L LB9", "1990-91"));
    Write(second / "Plain.ald", "[ALDL]\nMessageID=$F4\n");   // no [STREAM]: named by its file
    Write(second / "notes.txt", Stream("Notes", "", ""));
    fs::create_directories(second / "Folder.ald");
    const auto list = ListStreams({first.string(), second.string(), (root / "missing").string()});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "A100");
    EXPECT_EQ(list[0].Engines, "5.0 L LB9");
    EXPECT_EQ(list[0].Years, "1990-91");
    EXPECT_EQ(list[0].Path, (second / "A100.ALD").string());
    EXPECT_EQ(list[1].Name, "A274");
    EXPECT_EQ(list[1].Engines, "5.7 L LT1");
    EXPECT_EQ(list[2].Name, "Plain");
    EXPECT_EQ(list[2].Engines, "");
}

TEST_F(StreamFiles, FoundByNameOrFileLetterCaseIgnored)
{
    const fs::path first = Folder("first"), second = Folder("second");
    Write(first / "lt1.ald", Stream("A274", "5.7 L LT1", "1994-95"));
    Write(second / "A274.ald", Stream("A274", "older copy", "1990"));
    Write(second / "A217.ald", Stream("A217", "4.3 L", "1994-95"));
    const std::vector<std::string> folders = {first.string(), second.string()};
    const struct {
        const char *name;
        const char *engines;   // nullptr: not found
    } cases[] = {
        {"A274", "5.7 L LT1"}, {"a274", "5.7 L LT1"}, {"LT1", "5.7 L LT1"}, {"a217", "4.3 L"},
        {"A218", nullptr},     {"", nullptr},         {"../second/A217", nullptr},
    };
    for (const auto &c : cases) {
        const auto found = FindStream(c.name, folders);
        if (!c.engines) {
            EXPECT_FALSE(found) << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->Engines, c.engines) << c.name;
    }
}

TEST_F(StreamFiles, AProgramInTheBuildTreeUsesItsCopyAnInstalledOneItsShareFolder)
{
    const fs::path prefix = Folder("usr");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/brivano/streams");
    EXPECT_EQ(StreamFolders((prefix / "bin/brivano-run").string()),
              (std::vector<std::string>{(prefix / "share/brivano/streams").string()}));
    EXPECT_TRUE(StreamFolders((root / "elsewhere/bin/brivano-run").string()).empty());

    const std::string built = (fs::path(BUILD_TREE) / "share/brivano/streams").string();
    const auto inTree = StreamFolders((fs::path(BUILD_TREE) / "tools/run/brivano-run").string());
    ASSERT_FALSE(inTree.empty());
    EXPECT_EQ(inTree[0], built);
    // This very test runs from the build tree.
    const auto own = StreamFolders();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0], built);
}

} // namespace
