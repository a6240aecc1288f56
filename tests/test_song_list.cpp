// From the command line's songs, folders and playlists to the list of songs:
// folders walked in byte order of their names, songs found by extension
// whatever its case, a symbolic-link loop walked once, and playlists read
// with their comments, blank lines, CRLF, byte-order mark and relative paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/playlist.h"
#include "app/song_list.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Songs are chosen by name, not content, so one byte is enough. The parent folders are created
// first so nested names work.
void touch(const TempDir& dir, const std::string& name) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    write_file_bytes(dir.file(name), {'x'});
}

void write_text(const std::string& path, const std::string& text) {
    write_file_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The order is kept, duplicates included, so a result can be compared with the list as a whole.
std::vector<std::string> under(const TempDir& dir, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(dir.file(name));
    return paths;
}

// The working folder for one test, put back after it.
struct InFolder {
    // `before` is set when the object is built, before the constructor's body changes folder. When
    // two are nested, the inner one is destroyed first, so each puts back the folder the other
    // left.
    fs::path before = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before); }
};

}  // namespace

TEST(SongList, AFolderIsWalkedInByteOrderOfItsNamesFoldersWithin) {
    TempDir dir;
    for (const char* name : {"music/b.xm", "music/A.XM", "music/c.Xm", "music/z.xm", "music/\xC3\xA9t\xC3\xA9.xm",
                             "music/notes.txt", "music/song.xm.bak", "music/xm", "music/.hidden.xm",
                             "music/a_sub/f.xm", "music/sub/d.xm", "music/sub/deeper/e.xm", "music/.git/g.xm",
                             "music/empty/readme.txt", "music/b.mod", "music/M.MOD", "music/sub/h.Mod",
                             "music/mod", "music/old.mod.bak", "music/song.modx", "music/.hidden.mod"})
        touch(dir, name);
    const SongList list = song_list_build({dir.file("music")}, {});
    // Byte order: capitals before small letters, UTF-8's lead bytes after ASCII.
    EXPECT_EQ(list.paths, under(dir, {"music/A.XM", "music/M.MOD", "music/a_sub/f.xm", "music/b.mod", "music/b.xm",
                                      "music/c.Xm", "music/sub/d.xm", "music/sub/deeper/e.xm", "music/sub/h.Mod",
                                      "music/z.xm", "music/\xC3\xA9t\xC3\xA9.xm"}));
    EXPECT_EQ(list.warnings, std::vector<std::string>{});
}

// Arguments that are not folders are kept unchecked: missing files, relative paths, repeats and
// even the empty string. A folder is replaced in place by its songs.
TEST(SongList, ArgumentsThatAreNotFoldersAreKeptAsGiven) {
    TempDir dir;
    touch(dir, "one.xm");
    touch(dir, "two.mod");
    touch(dir, "folder/three.xm");
    const std::vector<std::string> arguments = {dir.file("two.mod"), dir.file("missing.xm"), dir.file("folder"),
                                                "relative/not-there.xm", dir.file("one.xm"), dir.file("one.xm"), ""};
    const SongList list = song_list_build(arguments, {});
    EXPECT_EQ(list.paths, (std::vector<std::string>{dir.file("two.mod"), dir.file("missing.xm"),
                                                    dir.file("folder/three.xm"), "relative/not-there.xm",
                                                    dir.file("one.xm"), dir.file("one.xm"), ""}));
    EXPECT_EQ(list.warnings, std::vector<std::string>{});
}

TEST(SongList, AFolderWithoutSongsIsAWarning) {
    TempDir dir;
    touch(dir, "texts/readme.txt");
    touch(dir, "texts/inner/notes.txt");
    fs::create_directory(dir.file("bare"));
    touch(dir, "songs/a.xm");
    // Only folders named as arguments can warn, once each and in argument order. "texts" gives one
    // warning even though its inner folder also has no songs.
    const SongList list = song_list_build({dir.file("texts"), dir.file("songs"), dir.file("bare")}, {});
    EXPECT_EQ(list.paths, under(dir, {"songs/a.xm"}));
    EXPECT_EQ(list.warnings, (std::vector<std::string>{"no songs in '" + dir.file("texts") + "'",
                                                       "no songs in '" + dir.file("bare") + "'"}));
}

// music/sub/back leads back to music, music/alias to music/sub: each folder
// is walked once, under the name that sorts first. Links to a song are songs;
// a link to nothing is kept for the loader to name.
TEST(SongList, SymbolicLinksAreFollowedAndEachFolderWalkedOnce) {
    TempDir dir;
    touch(dir, "music/x.xm");
    touch(dir, "music/sub/y.xm");
    touch(dir, "elsewhere/w.xm");
    fs::create_directory_symlink(dir.file("music"), dir.file("music/sub/back"));
    fs::create_directory_symlink(dir.file("music/sub"), dir.file("music/alias"));
    fs::create_directory_symlink(dir.file("elsewhere"), dir.file("music/linked"));
    fs::create_symlink(dir.file("music/x.xm"), dir.file("music/sub/v.xm"));
    fs::create_symlink(dir.file("nothing.xm"), dir.file("music/sub/gone.xm"));
    // "alias" sorts before "sub", so music/sub is walked as music/alias and not again. "back"
    // leads to music, which is already walked. The link v.xm is listed besides x.xm, and gone.xm
    // is kept although it leads to nothing.
    const SongList list = song_list_build({dir.file("music")}, {});
    EXPECT_EQ(list.paths, under(dir, {"music/alias/gone.xm", "music/alias/v.xm", "music/alias/y.xm",
                                      "music/linked/w.xm", "music/x.xm"}));
    EXPECT_EQ(list.warnings, std::vector<std::string>{});

    // Given twice, a folder is walked twice, as a song given twice plays twice.
    EXPECT_EQ(song_list_build({dir.file("elsewhere"), dir.file("elsewhere")}, {}).paths,
              under(dir, {"elsewhere/w.xm", "elsewhere/w.xm"}));
}

TEST(Playlist, LinesThatAreNotPathsAreDropped) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> paths;
        std::vector<std::string> warnings;
    } cases[] = {
        {"comments and blank lines", "#EXTM3U\n#EXTINF:123,Some song\na.xm\n\n   \n\t\n# b.xm\nc d.xm\n",
         {"a.xm", "c d.xm"}, {}},
        {"CRLF, and no line feed at the end", "a.xm\r\n\r\nb.xm\r\nc.xm", {"a.xm", "b.xm", "c.xm"}, {}},
        {"a byte-order mark", "\xEF\xBB\xBF#EXTM3U\r\na.xm\n", {"a.xm"}, {}},
        {"a byte-order mark before a path", "\xEF\xBB\xBF" "a.xm\n", {"a.xm"}, {}},
        {"spaces belong to the name", " a.xm \n", {" a.xm "}, {}},
        {"UTF-8 names", "\xE6\x9B\xB2.xm\n\xF0\x9F\x8E\xB5.xm\n", {"\xE6\x9B\xB2.xm", "\xF0\x9F\x8E\xB5.xm"}, {}},
        {"a NUL byte", std::string("a.xm\nb\0.xm\nc.xm\n", 16), {"a.xm", "c.xm"},
         {"playlist 'p.m3u', line 2: holds a NUL byte, skipped"}},
        {"Latin-1, not UTF-8", "caf\xE9.xm\nok.xm\n", {"ok.xm"}, {"playlist 'p.m3u', line 1: not UTF-8 text, skipped"}},
        {"an overlong form and a surrogate", "\xC0\xAF.xm\n\xED\xA0\x80.xm\n", {},
         {"playlist 'p.m3u', line 1: not UTF-8 text, skipped", "playlist 'p.m3u', line 2: not UTF-8 text, skipped"}},
        {"a sequence cut at the line's end", "a\xE6\x9B\n", {}, {"playlist 'p.m3u', line 1: not UTF-8 text, skipped"}},
        {"nothing", "", {}, {}},
    };
    for (const auto& c : cases) {
        // The name is used in warnings exactly as passed, so it is passed already quoted.
        const PlaylistLines lines = playlist_lines(c.text, "'p.m3u'");
        EXPECT_EQ(lines.paths, c.paths) << c.what;
        EXPECT_EQ(lines.warnings, c.warnings) << c.what;
    }
}

// Relative lines are taken from the playlist's own folder, wherever the
// program runs; absolute ones as they are; a folder line is walked.
TEST(SongList, PlaylistPathsAreTakenFromTheListsFolder) {
    TempDir dir;
    touch(dir, "songs/a.xm");
    touch(dir, "songs/more/b.xm");
    touch(dir, "lists/c.xm");
    // The list has a byte-order mark, CRLF endings, a blank line, an absolute path, a folder line
    // and a line naming no file.
    write_text(dir.file("lists/mix.m3u"), "\xEF\xBB\xBF#EXTM3U\r\n../songs/a.xm\r\nc.xm\r\n" + dir.file("songs/a.xm") +
                                              "\r\n\r\n../songs/more\r\nmissing.xm\r\n");
    // Relative lines are joined onto the list's folder without tidying, so "lists/../songs/a.xm"
    // stays as written. The folder line becomes its songs, and the missing file is kept without a
    // warning.
    const std::vector<std::string> expected =
        under(dir, {"lists/../songs/a.xm", "lists/c.xm", "songs/a.xm", "lists/../songs/more/b.xm", "lists/missing.xm"});
    const SongList list = song_list_build({}, {dir.file("lists/mix.m3u")});
    EXPECT_EQ(list.paths, expected);
    EXPECT_EQ(list.warnings, std::vector<std::string>{});

    // Named from another folder, the list's lines still lead to the same files.
    InFolder in(dir.path);
    // Named by a relative path, the list gives paths starting with its folder as named, "lists/";
    // the absolute line stays absolute.
    EXPECT_EQ(song_list_build({}, {"lists/mix.m3u"}).paths,
              (std::vector<std::string>{"lists/../songs/a.xm", "lists/c.xm", dir.file("songs/a.xm"),
                                        "lists/../songs/more/b.xm", "lists/missing.xm"}));
    InFolder in_lists(dir.path / "lists");
    // With the list in the working folder, its lines come out as written, with no "./" added in
    // front.
    EXPECT_EQ(song_list_build({}, {"mix.m3u"}).paths.front(), "../songs/a.xm");
}

TEST(SongList, ArgumentsComeFirstThenEachPlaylistInTurn) {
    TempDir dir;
    touch(dir, "a.xm");
    touch(dir, "b.xm");
    write_text(dir.file("one.m3u"), "b.xm\n");
    write_text(dir.file("two.m3u"), "a.xm\nb.xm\n");
    const SongList list =
        song_list_build({dir.file("b.xm"), dir.file("a.xm")}, {dir.file("two.m3u"), dir.file("one.m3u")});
    // The arguments come first, then "two.m3u" and then "one.m3u", in the order the lists were
    // given: b, a, then a, b, then b.
    EXPECT_EQ(list.paths, under(dir, {"b.xm", "a.xm", "a.xm", "b.xm", "b.xm"}));
}

TEST(SongList, PlaylistsThatGiveNoSongsAreWarnings) {
    TempDir dir;
    touch(dir, "a.xm");
    fs::create_directory(dir.file("folder.m3u"));
    fs::create_directory(dir.file("nothing"));
    write_text(dir.file("comments.m3u"), "#EXTM3U\n# nothing else\n");
    write_text(dir.file("bad.m3u"), "caf\xE9.xm\nnothing\n");
    const SongList list = song_list_build({dir.file("a.xm")}, {dir.file("gone.m3u"), dir.file("folder.m3u"),
                                                               dir.file("comments.m3u"), dir.file("bad.m3u")});
    EXPECT_EQ(list.paths, under(dir, {"a.xm"}));
    // The warnings follow the order the lists were given. Within bad.m3u, the bad line's warning
    // comes first, then "nothing", a relative line naming an empty folder, and last the warning
    // that the list gave no songs.
    EXPECT_EQ(list.warnings, (std::vector<std::string>{
                                 "cannot read playlist '" + dir.file("gone.m3u") + "': no such file",
                                 "cannot read playlist '" + dir.file("folder.m3u") + "': it is a folder",
                                 "no songs in playlist '" + dir.file("comments.m3u") + "'",
                                 "playlist '" + dir.file("bad.m3u") + "', line 1: not UTF-8 text, skipped",
                                 "no songs in '" + dir.file("nothing") + "'",
                                 "no songs in playlist '" + dir.file("bad.m3u") + "'",
                             }));
}
