// The Debian package as a player gets it: built with CPack from this build, unpacked into an
// empty root, its desktop files valid, and its binary running headless from there alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;  // stdout and stderr
};

Outcome run(const std::string& command)
{
    Outcome result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.out += buffer;
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

TEST(PackageTest, TheDebInstallsIntoACleanRootAndRunsFromThere)
{
    const fs::path dir = fs::temp_directory_path() / "rolvena-e2e" / ("package." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
    const Outcome packed = run("cd '" ROLVENA_BUILD_DIR "' && cpack -G DEB -B " + quoted(dir / "out"));
    ASSERT_EQ(packed.status, 0) << packed.out;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(dir / "out")) {
        if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << packed.out;

    const Outcome depends = run("dpkg-deb -f " + quoted(deb) + " Depends");
    for (const char* package : {"libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-ttf-2.0-0", "libsqlite3-0",
                                "libpugixml1v5", "libgles2", "libegl1", "libgl1-mesa-dri"}) {
        EXPECT_NE(depends.out.find(package), std::string::npos) << package << " not declared: " << depends.out;
    }
    // Box2D is built into the binary: a package of it would be a needless (and wrong) dependency.
    EXPECT_EQ(depends.out.find("box2d"), std::string::npos) << depends.out;

    ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(dir / "root")).status, 0);
    const fs::path usr = dir / "root" / "usr";
    for (const char* file :
         {"bin/rolvena", "share/applications/com.rolvena.game.desktop", "share/metainfo/com.rolvena.game.metainfo.xml",
          "share/icons/hicolor/256x256/apps/com.rolvena.game.png",
          "share/icons/hicolor/scalable/apps/com.rolvena.game.svg", "share/rolvena/fonts/Quelto_Basic.ttf",
          "share/rolvena/images/title_gameimage.plist"}) {
        EXPECT_TRUE(fs::exists(usr / file)) << file << " missing from the package";
    }
    const Outcome desktop = run("desktop-file-validate " + quoted(usr / "share/applications/com.rolvena.game.desktop"));
    EXPECT_EQ(desktop.status, 0) << desktop.out;
    const Outcome metainfo =
        run("appstreamcli validate --no-net " + quoted(usr / "share/metainfo/com.rolvena.game.metainfo.xml"));
    EXPECT_EQ(metainfo.status, 0) << metainfo.out;
    const Outcome icon = run("file " + quoted(usr / "share/icons/hicolor/256x256/apps/com.rolvena.game.png"));
    EXPECT_NE(icon.out.find("256 x 256"), std::string::npos) << icon.out;

    // Nothing points it at the source tree: it must find the resources it was installed with.
    const Outcome game = run("env -u ROLVENA_RESOURCES " + quoted(usr / "bin/rolvena") +
                             " --headless --frames 60 --verbose --data-dir " + quoted(dir / "data"));
    EXPECT_EQ(game.status, 0) << game.out;
    EXPECT_NE(game.out.find("resources in " + (usr / "share/rolvena").string()), std::string::npos) << game.out;
    EXPECT_NE(game.out.find("running scene TitleLayer"), std::string::npos) << game.out;
    fs::remove_all(dir);
}

}  // namespace
