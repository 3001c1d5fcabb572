/*
 * End to end: every command that the README and the manual page show runs
 * as shown and writes what they show (tests/run_recipes.py), on the
 * example files and on a floppy emulator's stick made by the fixture
 * writer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/examples.h"
#include "tests/fixture.h"
#include "tests/fixture_image.h"
#include "tests/harness.h"

namespace {

// A stick as /media/usb: two floppy images of the examples, one of them
// with a style that calls up D57 and a folder (SONGFO~1), and a folder of
// backups.
void
write_stick(const TempDir &dir)
{
	mkdir(dir.at("usb").c_str(), 0755);
	mkdir(dir.at("usb/backup").c_str(), 0755);
	dir.write("usb/DSKA0000.IMG", fat_image(examples_as_entries()));
	std::vector<ImageEntry> lead = examples_as_entries();
	lead.push_back(image_file("LEAD.STY", style_file({{"SOLO LEAD",
	    {program_word('D', 5, 7)}}})));
	lead.push_back(image_folder("Song Folder", {image_file("SONGS.SNG",
	    example_files().back().second)}));
	dir.write("usb/DSKA0042.IMG", fat_image(lead, floppy_720k()));
	write_examples(dir.at("usb/backup"));
}

TEST(Recipes, RunAsShown)
{
	// The Windows zip's README.txt has recipes of its own, run by
	// scripts/windows.
	if (walk_separator() == "\\")
		GTEST_SKIP() << "the recipes are for POSIX shells";
	TempDir dir;
	mkdir(dir.at("examples").c_str(), 0755);
	write_examples(dir.at("examples"));
	write_stick(dir);
	// nomsek on the PATH, as the commands call it.
	mkdir(dir.at("bin").c_str(), 0755);
	std::string wrapper = "#!/bin/sh\nexec";
	for (const auto &word : nomsek_command())
		wrapper += " '" + word + "'";
	dir.write_text("bin/nomsek", wrapper + " \"$@\"\n");
	chmod(dir.at("bin/nomsek").c_str(), 0755);
	RunResult r = run_shell_in(dir.path, "PATH=\"$PWD/bin:$PATH\" python3 '"
	    NOMSEK_SOURCE_DIR "/tests/run_recipes.py' '" NOMSEK_SOURCE_DIR
	    "/README.md' '" NOMSEK_SOURCE_DIR "/run/nomsek.1.in' \"$PWD\"");
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_EQ(r.err, "");
	// The recipes of the data forms, the stick and the manual page.
	for (const char *command : {"nomsek --uses p:D11",
	    "nomsek --json piano | jq -r .file",
	    "nomsek -m '**/*.*' --uses p:D57",
	    "nomsek --links -m '*.IMG/*.*' --uses p:D57", "nomsek -p"})
		EXPECT_NE(r.out.find(command), std::string::npos) << command;
}

}  // namespace
