/*
 * Checks the path functions of posix_path, which work on the text of a path alone, and PathPlugin,
 * which offers them to pages as JSON commands. The function tests are tables of input and expected
 * output. The plug-in tests add what the functions lack: reading arguments, error texts, and the
 * two hooks that supply the known folders and the working directory.
 */
#include "platform/core/bridge/path.h"

#include <gtest/gtest.h>

#include "platform/core/bridge/tests/fake_app.h"

namespace platform::bridge {
namespace {

using testing_support::Answer;
using testing_support::FakeApp;

TEST(PosixPath, Normalize) {
  // A ".." removes the name before it. With none left, a relative path keeps it ("a/../../x" gives
  // "../x") and an absolute one drops it ("/.." gives "/"). A trailing slash survives, an empty
  // result becomes ".", and "..." is an ordinary name.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//", "/"},
      {"/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {"a/./b", "a/b"},
      {"a/b/", "a/b/"},
      {"a/..", "."},
      {"a/../", "./"},
      {"../a/..", ".."},
      {"../../x", "../../x"},
      {"a/../../x", "../x"},
      {"/..", "/"},
      {"/../a/../../b", "/b"},
      {"/a/.../b", "/a/.../b"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(posix_path::normalize(in), out) << in;
}

TEST(PosixPath, JoinAndResolve) {
  // Parts are put together with slashes and the result is normalized, so the final ".." takes
  // "quux" away. Empty parts are skipped.
  EXPECT_EQ(posix_path::join({"/foo", "bar", "baz/asdf", "quux", ".."}), "/foo/bar/baz/asdf");
  EXPECT_EQ(posix_path::join({}), ".");
  EXPECT_EQ(posix_path::join({"", ""}), ".");
  EXPECT_EQ(posix_path::join({"a", "", "b"}), "a/b");
  EXPECT_EQ(posix_path::join({"a", "/b"}), "a/b");  // an absolute later part does not restart
  EXPECT_EQ(posix_path::join({"/a/", "b/"}), "/a/b/");

  // Unlike join, resolve starts again at the last absolute part and drops a trailing slash. The
  // second argument is the base, used when no part is absolute.
  EXPECT_EQ(posix_path::resolve({"/foo/bar", "./baz"}, "/cwd"), "/foo/bar/baz");
  EXPECT_EQ(posix_path::resolve({"/foo/bar", "/tmp/file/"}, "/cwd"), "/tmp/file");
  // The base gives /home/u/wwwroot/static_files/png/../gif/image.gif, and the ".." then removes
  // "png".
  EXPECT_EQ(posix_path::resolve({"wwwroot", "static_files/png/", "../gif/image.gif"}, "/home/u"),
            "/home/u/wwwroot/static_files/gif/image.gif");
  EXPECT_EQ(posix_path::resolve({}, "/home/u"), "/home/u");
  EXPECT_EQ(posix_path::resolve({"", "a"}, "/"), "/a");
  EXPECT_EQ(posix_path::resolve({"../../../.."}, "/home/u"), "/");
  // The result is absolute even when the base is not; here the base contributes nothing.
  EXPECT_EQ(posix_path::resolve({"x"}, "not-absolute"), "/x");
}

TEST(PosixPath, BasenameDirnameExtnameIsAbsolute) {
  // Trailing slashes are ignored before the path is split. The extension starts at the last dot of
  // the last name only, so "dir.d/file" has none. A dot that opens the name does not count:
  // ".profile" has no extension, while ".a.md" has ".md".
  const struct {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
  } cases[] = {
      {"/a/b.txt", "b.txt", "/a", ".txt"},
      {"/a/b/", "b", "/a", ""},
      {"/a//b//", "b", "/a", ""},
      {"a", "a", ".", ""},
      {"a/b", "b", "a", ""},
      {"/a", "a", "/", ""},
      {"/", "", "/", ""},
      {"///", "", "/", ""},
      {"", "", ".", ""},
      {"x/archive.tar.gz", "archive.tar.gz", "x", ".gz"},
      {".profile", ".profile", ".", ""},
      {"..", "..", ".", ""},
      {"a.", "a.", ".", "."},
      {".a.md", ".a.md", ".", ".md"},
      {"dir.d/file", "file", "dir.d", ""},
      {"file.ext/", "file.ext", ".", ".ext"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix_path::basename(c.path), c.base) << c.path;
    EXPECT_EQ(posix_path::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(posix_path::extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(posix_path::basename("/a/b.html", ".html"), "b");
  // The suffix is compared as plain text and needs no dot, so "html" leaves the dot behind.
  EXPECT_EQ(posix_path::basename("/a/b.html", "html"), "b.");
  EXPECT_EQ(posix_path::basename("/a/b.html", ".txt"), "b.html");
  // A suffix that is the whole name is kept, so stripping does not produce an empty name.
  EXPECT_EQ(posix_path::basename(".html", ".html"), ".html");
  EXPECT_TRUE(posix_path::is_absolute("/x"));
  EXPECT_FALSE(posix_path::is_absolute("x/y"));
  EXPECT_FALSE(posix_path::is_absolute(""));
}

class PathPluginTest : public testing::Test {
 protected:
  // Takes the plug-in as a parameter because the tests build it with different hooks. The answer
  // must arrive before handle_command returns, as the reply writes into a local object. The caller
  // is left at its defaults, which these commands do not mind.
  Answer run(PathPlugin& plugin, std::string_view command, Json args) {
    Invocation invocation{"plugin:path|" + std::string(command), std::move(args), {}};
    Answer answer;
    Reply reply = answer.reply();
    EXPECT_TRUE(plugin.handle_command(app, command, invocation, reply)) << command;
    EXPECT_EQ(answer.calls, 1);
    return answer;
  }
  FakeApp app;
};

TEST_F(PathPluginTest, CommandsAndTheirArguments) {
  // The first hook, which finds known folders, is left empty; the second supplies the working
  // directory that "resolve" starts from.
  PathPlugin plugin({}, [] { return std::string("/home/u"); });
  EXPECT_EQ(run(plugin, "basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}).value(), "b");
  // A null "ext" counts as not given, whereas a number is refused further down.
  EXPECT_EQ(run(plugin, "basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}).value(), "b.txt");
  EXPECT_EQ(run(plugin, "dirname", {{"path", "/a/b.txt"}}).value(), "/a");
  EXPECT_EQ(run(plugin, "extname", {{"path", "/a/b.txt"}}).value(), ".txt");
  EXPECT_EQ(run(plugin, "is_absolute", {{"path", "/a"}}).value(), true);
  EXPECT_EQ(run(plugin, "normalize", {{"path", "/a/../b"}}).value(), "/b");
  EXPECT_EQ(run(plugin, "join", {{"paths", {"a", "b"}}}).value(), "a/b");
  EXPECT_EQ(run(plugin, "resolve", {{"paths", {"docs"}}}).value(), "/home/u/docs");

  EXPECT_EQ(run(plugin, "dirname", Json::object()).error(),
            "plugin:path|dirname: \"path\" is missing");
  EXPECT_EQ(run(plugin, "basename", {{"path", "a"}, {"ext", 1}}).error(),
            "plugin:path|basename: \"ext\" is not a string");
  EXPECT_EQ(run(plugin, "join", {{"paths", "a"}}).error(),
            "plugin:path|join: \"paths\" is not a list of strings");
  EXPECT_EQ(run(plugin, "resolve", {{"paths", {"a", 1}}}).error(),
            "plugin:path|resolve: \"paths\" is not a list of strings");

  Invocation invocation{"plugin:path|sep", Json::object(), {}};
  Answer none;
  Reply reply = none.reply();
  // An unknown command returns false and leaves the reply uncalled.
  EXPECT_FALSE(plugin.handle_command(app, "sep", invocation, reply));
  EXPECT_EQ(none.calls, 0);
}

TEST_F(PathPluginTest, ResolveDirectoryUsesTheHook) {
  // With no hook to ask, the command answers with an error instead of calling an empty function.
  PathPlugin without;
  EXPECT_EQ(run(without, "resolve_directory", {{"directory", "Download"}}).error(),
            "plugin:path|resolve_directory: unknown path");

  // The hook gets the "directory" argument as the JSON value the page sent, so what counts as a
  // known folder is decided here and not in the plug-in.
  PathPlugin plugin([](const Json& directory) -> Result<std::string> {
    if (directory == "Download")
      return std::string("/home/u/Downloads");
    return make_error("unknown path");
  });
  EXPECT_EQ(run(plugin, "resolve_directory", {{"directory", "Download"}}).value(),
            "/home/u/Downloads");
  // The optional "path" is appended to the folder that the hook returned.
  EXPECT_EQ(
      run(plugin, "resolve_directory", {{"directory", "Download"}, {"path", "r/x.pdf"}}).value(),
      "/home/u/Downloads/r/x.pdf");
  // The hook's own error text reaches the page, with the command name put in front.
  EXPECT_EQ(run(plugin, "resolve_directory", {{"directory", "Moon"}}).error(),
            "plugin:path|resolve_directory: unknown path");
  EXPECT_EQ(run(plugin, "resolve_directory", Json::object()).error(),
            "plugin:path|resolve_directory: \"directory\" is missing");
  EXPECT_EQ(run(plugin, "resolve_directory", {{"directory", "Download"}, {"path", 3}}).error(),
            "plugin:path|resolve_directory: \"path\" is not a string");
}

}  // namespace
}  // namespace platform::bridge
