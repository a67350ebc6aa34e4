/*
 * Checks how FileUtils turns a name into a path, reads bytes and property lists through it, and
 * makes the writable folder. FileUtils is one shared object, so the fixture points it at a
 * temporary root before a test and puts its settings back afterwards. A test writes files under
 * that root, then asks for them by relative or absolute name. Failures are checked by capturing
 * the log around a call and counting its lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AssetsTestSupport.h"
#include "engine/assets/FileUtils.h"

using engine::FileUtils;
using engine::Value;

namespace {

/// A resource root in a temporary folder; FileUtils' settings come back afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the setters below, or TearDown would put the test's own settings
        // back.
        saved_ = {files->getDefaultResourceRootPath(), files->getSearchPaths(), files->getWritablePath()};
        files->setDefaultResourceRootPath(root.path.string());
        // With no search paths, a relative name is looked up in the root alone until a test sets
        // its own.
        files->setSearchPaths({});
    }
    // GoogleTest runs this even after an ASSERT has ended the test body early, so the next test
    // still starts from the old settings.
    void TearDown() override
    {
        files->setDefaultResourceRootPath(saved_.root);
        files->setSearchPaths(saved_.searchPaths);
        files->setWritablePath(saved_.writable);
    }

    FileUtils* files = FileUtils::getInstance();
    assets_test::TempDir root;

private:
    struct {
        std::string root;
        std::vector<std::string> searchPaths;
        std::string writable;
    } saved_;
};

TEST_F(FileUtilsTest, LooksInEachSearchPathThenTheRoot)
{
    // The same name lies in three folders, so the path that comes back tells which folder won.
    const std::string inImages = root.write("images/a.png", "images");
    const std::string inData = root.write("data/a.png", "data");
    const std::string inRoot = root.write("a.png", "root");
    const std::string onlyRoot = root.write("only_root.txt", "x");
    const std::string nestedFile = root.write("data/sub/b.txt", "x");
    std::filesystem::create_directories(root.path / "images/folder");
    // Named after the temporary folder so that two runs do not share it: for a root called abc the
    // file beside it is abc-outside.txt.
    const std::string outside = root.write("../" + root.path.filename().string() + "-outside.txt", "x");

    const struct {
        std::vector<std::string> searchPaths;
        std::string name;
        std::string expected;
    } cases[] = {
        {{"images", "data"}, "a.png", inImages},
        {{"data", "images"}, "a.png", inData},
        {{"data/", "images"}, "a.png", inData},
        {{"particle", "images"}, "a.png", inImages},
        {{}, "a.png", inRoot},
        {{"images", "data"}, "only_root.txt", onlyRoot},
        {{"images", "data"}, "sub/b.txt", nestedFile},
        {{root.path.string() + "/data"}, "a.png", inData},  // an absolute search path is not put under the root
        {{"images", "data"}, "missing.png", ""},
        {{"images"}, "folder", ""},  // folders are not files
        {{"images"}, "", ""},
        {{"images"}, inData, inData},  // absolute names are taken as they are
        {{"images"}, outside, outside},
        {{"images"}, root / "nothing/here.png", ""},
    };
    for (const auto& c : cases) {
        // This replaces the whole list. If it added to it, the second case would still find a.png
        // in images and not in data.
        files->setSearchPaths(c.searchPaths);
        // A name that is not found gives an empty path, and isFileExist has to agree with that in
        // every case.
        EXPECT_EQ(files->fullPathForFilename(c.name), c.expected) << c.name;
        EXPECT_EQ(files->isFileExist(c.name), !c.expected.empty()) << c.name;
    }
    // The file lies beside the root and not in it, so it is removed by hand.
    std::filesystem::remove(outside);
}

TEST_F(FileUtilsTest, ReadsBytesExactlyAndNamesMissingFiles)
{
    // The length is 4 + 1 + 4 + 1 = 10. Without it the string would end at the zero byte and hold
    // just "head".
    const std::string bytes("head\0tail\xff", 10);
    root.write("blob.bin", bytes);
    EXPECT_EQ(files->getStringFromFile("blob.bin"), bytes);
    EXPECT_EQ(files->getDataFromFile("blob.bin").size(), bytes.size());

    // Capturing starts after the good reads, so the single line counted belongs to the missing
    // file.
    const LogCapture log;
    EXPECT_TRUE(files->getDataFromFile("nope.bin").empty());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_NE(log.entries()[0].text.find("nope.bin"), std::string::npos);
}

TEST_F(FileUtilsTest, PropertyListsByRootKind)
{
    const std::string header = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    root.write("dict.plist", header + "<dict><key>n</key><integer>3</integer></dict></plist>");
    root.write("array.plist", header + "<array><string>x</string></array></plist>");
    root.write("empty.plist", "");
    // The key has no value after it, which makes the list malformed although its tags are closed.
    root.write("broken.plist", header + "<dict><key>n</key></dict></plist>");

    EXPECT_EQ(files->getValueMapFromFile("dict.plist").at("n"), Value(3));
    EXPECT_EQ(files->getValueVectorFromFile("array.plist").size(), 1u);

    // wantMap picks the reader. A root of the other kind fails just as a broken file does: asking
    // array.plist for a map gives an empty map and one line naming the file.
    const struct {
        bool wantMap;
        const char* name;
    } failures[] = {{true, "array.plist"},  {false, "dict.plist"},   {true, "empty.plist"},
                    {true, "broken.plist"}, {true, "missing.plist"}, {false, "missing.plist"}};
    for (const auto& c : failures) {
        // A capture per case keeps the count at one; a capture outside the loop would add the
        // cases up.
        const LogCapture log;
        const bool empty =
            c.wantMap ? files->getValueMapFromFile(c.name).empty() : files->getValueVectorFromFile(c.name).empty();
        EXPECT_TRUE(empty) << c.name;
        ASSERT_EQ(log.entries().size(), 1u) << c.name << ": " << assets_test::joined(log);
        EXPECT_NE(log.entries()[0].text.find(c.name), std::string::npos) << log.entries()[0].text;
    }
}

// A list parsed ahead is what the next read gets, once, by whichever name finds the file; a broken
// one is said once, at its parse, and reads as broken.
TEST_F(FileUtilsTest, PropertyListsParsedAheadAreTakenByTheNextReadOnly)
{
    const std::string header = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    // The number in the list tells which write of the file a read has seen.
    const auto dict = [&header](int n) {
        return header + "<dict><key>n</key><integer>" + std::to_string(n) + "</integer></dict></plist>";
    };
    files->setSearchPaths({"data"});
    const std::string path = root.write("data/shapes.plist", dict(1));
    const std::string broken = root.write("broken.plist", header + "<dict><key>n</key></dict></plist>");
    // The parse is given the full path while the reads below say shapes.plist, found through the
    // data folder. Both have to lead to the same parsed list.
    files->parsePlistAhead(path);
    // The file changes after the parse, so a 1 can come only from the list parsed ahead. The
    // second read finds that list used up and gets the 2 from disk.
    root.write("data/shapes.plist", dict(2));
    EXPECT_EQ(files->getValueMapFromFile("shapes.plist").at("n"), Value(1));
    EXPECT_EQ(files->getValueMapFromFile("shapes.plist").at("n"), Value(2));

    {
        const LogCapture log;
        files->parsePlistAhead(broken);
        EXPECT_TRUE(files->getValueMapFromFile("broken.plist").empty());
        EXPECT_EQ(log.entries().size(), 1u) << assets_test::joined(log);
    }
    const LogCapture log;
    files->parsePlistAhead(root / "missing.plist");
    EXPECT_TRUE(files->getValueMapFromFile("missing.plist").empty());
    EXPECT_EQ(log.entries().size(), 2u) << assets_test::joined(log);  // at the parse, and at the read
}

TEST_F(FileUtilsTest, WritablePathIsCreatedAndEndsWithASlash)
{
    // None of the three levels exists yet, so the parents have to be made too.
    const std::string wanted = root / "deep/er/save";
    files->setWritablePath(wanted);
    // Setting the path touches nothing on disk; the folder is there once getWritablePath has been
    // called.
    EXPECT_FALSE(std::filesystem::exists(wanted));
    EXPECT_EQ(files->getWritablePath(), wanted + "/");
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
    // A slash that is already there must not be doubled.
    files->setWritablePath(wanted + "/");
    EXPECT_EQ(files->getWritablePath(), wanted + "/");
}

}  // namespace
