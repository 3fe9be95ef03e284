// Frame shares of a render farm, the Slurm job scripts, and kempt contact-sheet.
#include "tests/support/scratch_folder.h"
#include "tests/tools/run_command.h"
#include "tools/kempt/frame_shards.h"
#include "tools/kempt/slurm_scripts.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace kempt::cli {
namespace {

namespace fs = std::filesystem;

// When the frames do not divide evenly, the earlier shares take one more each: 0-9 in three gives
// 4, 3 and 3 frames. With more shares than frames the last ones are empty, and an empty share is
// an absent value, not a reversed span.
TEST(FrameShards, ContiguousSharesDifferByAtMostOneFrame)
{
    struct Case {
        FrameSpan range;
        int count;
        std::vector<std::pair<int, int>> expected; // first, last; {1, 0} for an empty share
    };
    const Case cases[] = {
        {{0, 47}, 3, {{0, 15}, {16, 31}, {32, 47}}},
        {{0, 9}, 3, {{0, 3}, {4, 6}, {7, 9}}},
        {{10, 10}, 1, {{10, 10}}},
        {{5, 6}, 4, {{5, 5}, {6, 6}, {1, 0}, {1, 0}}},
    };
    for (const Case &c : cases)
        for (int i = 0; i < c.count; ++i) {
            // A share is asked for by its zero-based index and the total count, so the last one of
            // three is {2, 3}.
            const std::optional<FrameSpan> share = shardFrames(c.range, {i, c.count});
            const auto [first, last] = c.expected[std::size_t(i)];
            // The pair {1, 0} stands for "no frames". The loop goes on to the next share here,
            // because the checks below dereference the optional.
            if (first > last) {
                EXPECT_FALSE(share) << "shard " << i << "/" << c.count;
                continue;
            }
            // An assertion rather than an expectation, since reading `first` and `last` of an
            // absent share would be undefined.
            ASSERT_TRUE(share) << "shard " << i << "/" << c.count;
            EXPECT_EQ(share->first, first);
            EXPECT_EQ(share->last, last);
        }
}

// Walks the shares in index order and keeps the first frame not yet covered. A gap, an overlap or
// a swapped order makes a share start somewhere other than `next`.
TEST(FrameShards, SharesCoverTheRangeOnceInOrder)
{
    // Counts up to 12 against lengths from 1 bring in many cases with more shares than frames,
    // where some shares are absent.
    for (int length = 1; length <= 40; ++length)
        for (int count = 1; count <= 12; ++count) {
            // The range starts at 7 rather than 0, so that arithmetic that forgets to add the
            // first frame fails. A length of 10 gives frames 7-16.
            const FrameSpan range{7, 7 + length - 1};
            int next = range.first;
            for (int i = 0; i < count; ++i)
                if (const std::optional<FrameSpan> share = shardFrames(range, {i, count})) {
                    EXPECT_EQ(share->first, next) << length << " frames, " << count << " shards";
                    // No share may be larger than the length divided by the count, rounded up: 10
                    // frames in 3 shares allow (10 + 2) / 3 = 4.
                    EXPECT_LE(share->last - share->first + 1, (length + count - 1) / count);
                    next = share->last + 1;
                }
            // An absent share leaves `next` as it was, so this catches frames dropped at the end,
            // which the checks inside the loop cannot see.
            EXPECT_EQ(next, range.last + 1) << length << " frames, " << count << " shards";
        }
}

TEST(FrameShards, ParsesOnlyIndexSlashCount)
{
    // In rows that must be refused, `index` and `count` are placeholders and are not compared.
    struct Case {
        const char *text;
        bool valid;
        int index, count;
    };
    // The index counts from zero and must stay below the count, so 2/3 is the last share of three
    // and 3/3 is refused. Signs, missing parts, letters and a third number are refused too.
    const Case cases[] = {{"0/3", true, 0, 3},  {"2/3", true, 2, 3},    {"3/3", false, 0, 0},
                          {"1/0", false, 0, 0}, {"-1/3", false, 0, 0},  {"1", false, 0, 0},
                          {"a/b", false, 0, 0}, {"1/3/4", false, 0, 0}, {"/3", false, 0, 0}};
    for (const Case &c : cases) {
        const std::optional<Shard> shard = parseShard(c.text);
        EXPECT_EQ(bool(shard), c.valid) << c.text;
        // Both conditions are needed: a row wrongly refused has no value to read, and a row
        // wrongly accepted has no expected numbers to compare.
        if (shard && c.valid) {
            EXPECT_EQ(shard->index, c.index) << c.text;
            EXPECT_EQ(shard->count, c.count) << c.text;
        }
    }
}

// The path is quoted twice because two shells read it. The inner quoting protects it as an
// argument of printf, the outer one carries the whole printf command through `bash -c`. Blanks,
// quotes, dollar signs, backticks and semicolons must all survive both.
TEST(SlurmScripts, QuotedPathsReachTheCommandUnchanged)
{
    for (const std::string path :
         {"/plain/path", "/with blank/and'quote", "/$HOME/`x`/\"q\"", "/semi;colon&amp|pipe"}) {
        const CommandResult result =
            runCommand("bash -c " + shellQuoted("printf %s " + shellQuoted(path)));
        EXPECT_EQ(result.status, 0);
        // `printf %s` adds no line break, so the output can be compared with the path as a whole.
        EXPECT_EQ(result.out, path);
    }
}

TEST(SlurmScripts, ArrayAndCheckScriptsNameEveryPart)
{
    // The fields are filled by position, so a new field in the middle of FarmJob would shift the
    // values here and in the other jobs of these tests.
    FarmJob job{"/opt/kempt/kempt",
                "/shared/shot/scene.toml",
                {0, 47},
                3,
                "/shared/shot/frames/f-%04d.png",
                "/shared/shot/sheet.png",
                "/shared/shot/frames/slurm",
                "render",
                "1:00:00",
                1,
                {}};
    // farmJobProblem gives an empty result for a job it accepts. The scripts below are worth
    // comparing only for such a job.
    ASSERT_FALSE(farmJobProblem(job));
    // Three shards become array indices 0-2, and Slurm's task index is passed on as the share's
    // index. That reference stands in double quotes so that bash expands it when the task runs,
    // while the paths stand in single quotes and stay literal.
    const std::string array = renderArrayScript(job);
    for (const char *line : {"#!/bin/bash\n", "#SBATCH --array=0-2\n",
                             "#SBATCH --output=/shared/shot/frames/slurm/render-%A_%a.log\n",
                             "#SBATCH --partition=render\n", "#SBATCH --time=1:00:00\n",
                             "exec '/opt/kempt/kempt' render '/shared/shot/scene.toml' --frames "
                             "0-47 --shard \"$SLURM_ARRAY_TASK_ID/3\" -o "
                             "'/shared/shot/frames/f-%04d.png' --threads "
                             "\"${SLURM_CPUS_ON_NODE:-0}\"\n"})
        EXPECT_NE(array.find(line), std::string::npos) << line << "\nin\n" << array;
    const std::string check = checkScript(job);
    EXPECT_NE(check.find("if '/opt/kempt/kempt' contact-sheet '/shared/shot/frames/f-%04d.png' "
                         "--frames 0-47 --step 1 --every 4 -o '/shared/shot/sheet.png'; then\n"),
              std::string::npos)
        << check;
    // The check is one job for the whole range; an array directive here would run it several
    // times.
    EXPECT_EQ(check.find("--array"), std::string::npos);
    // A job that sets no CPU count leaves the directive out instead of asking for a number.
    EXPECT_EQ(array.find("--cpus-per-task"), std::string::npos);
    // The CPU request belongs to rendering, so it must appear in the array script and stay out of
    // the check script.
    job.cpusPerTask = 4;
    EXPECT_NE(renderArrayScript(job).find("#SBATCH --cpus-per-task=4\n"), std::string::npos);
    EXPECT_EQ(checkScript(job).find("#SBATCH --cpus-per-task"), std::string::npos);
    // The command has to repeat every setting of the job that differs from its default, or the
    // second submission would run under other conditions than the first.
    EXPECT_EQ(missingOnlyCommand(job),
              "'/opt/kempt/kempt' farm slurm '/shared/shot/scene.toml' --frames 0-47 --shards 3 "
              "-o '/shared/shot/frames/f-%04d.png' --sheet '/shared/shot/sheet.png' --partition "
              "render --time 1:00:00 --cpus-per-task 4 --missing-only");
    // Now the settings are back at their defaults: no CPU count, no partition, no time, and a
    // sheet named contact-sheet.png in the folder of the frames. The command then leaves their
    // options out.
    job.cpusPerTask = 0;
    job.sheet = "/shared/shot/frames/contact-sheet.png";
    job.partition.clear();
    job.time.clear();
    EXPECT_EQ(missingOnlyCommand(job),
              "'/opt/kempt/kempt' farm slurm '/shared/shot/scene.toml' --frames 0-47 --shards 3 "
              "-o '/shared/shot/frames/f-%04d.png' --missing-only");
}

// shareRuns takes the missing frames in ascending order, deals them out by number of frames and
// then joins neighbours into runs. For 4, 5, 10, 11, 12 in two tasks the first takes three frames,
// 4, 5 and 10, which make the runs 4-5 and 10-10; the second gets 11-12.
TEST(FrameShards, MissingFramesAreCutIntoTasksOfRuns)
{
    using Runs = std::vector<std::pair<int, int>>;
    // `expected` holds one entry a task, and each entry lists that task's runs as first and last
    // frame. No missing frames means no tasks at all.
    struct Case {
        std::vector<int> frames;
        int count, step;
        std::vector<Runs> expected;
    };
    const Case cases[] = {
        // One task's share lost: one run, cut again into as many tasks as asked.
        {{4, 5, 6, 7}, 2, 1, {{{4, 5}}, {{6, 7}}}},
        // Two shares lost: a task may take the end of one and the start of the other.
        {{4, 5, 6, 10, 11}, 2, 1, {{{4, 6}}, {{10, 11}}}},
        {{4, 5, 10, 11, 12}, 2, 1, {{{4, 5}, {10, 10}}, {{11, 12}}}},
        // Fewer frames than tasks: one task a frame.
        {{3, 9}, 5, 1, {{{3, 3}}, {{9, 9}}}},
        // A frame step: runs are frames `step` apart.
        {{2, 4, 6, 10}, 1, 2, {{{2, 6}, {10, 10}}}},
        {{}, 3, 1, {}},
    };
    for (const Case &c : cases) {
        const std::vector<std::vector<FrameSpan>> tasks = shareRuns(c.frames, c.count, c.step);
        // The spans are copied into pairs, which the test framework can compare and print as they
        // are.
        std::vector<Runs> got;
        for (const std::vector<FrameSpan> &task : tasks) {
            // The entry is added before its runs are read, so a task without runs would show up as
            // an empty entry and fail the comparison instead of vanishing.
            got.emplace_back();
            for (const FrameSpan &run : task)
                got.back().push_back({run.first, run.last});
        }
        EXPECT_EQ(got, c.expected) << c.frames.size() << " frames in " << c.count << " tasks";
    }
}

/// What `script` passes to its kempt: bash runs it with `kempt` answering as `stub` says, and
/// each call's arguments come back one a line after a "call" line.
CommandResult runWithStubKempt(const test::ScratchFolder &scratch, FarmJob job,
                               std::string (*script)(const FarmJob &), const std::string &stub,
                               const std::string &environment)
{
    // The blank and the apostrophe in the path make each script prove that it quotes the program's
    // name. `job` is a copy, so the caller's job keeps its own value.
    job.kempt = scratch.file("bin dir/it's kempt");
    fs::create_directories(fs::path(job.kempt).parent_path());
    // The temporary stream closes the file at the end of the statement, before bash runs it.
    // printf repeats its format for each argument, which puts one on a line, and `stub` comes last
    // so that an `exit` in it decides the status.
    std::ofstream(job.kempt) << "#!/bin/sh\necho call\nprintf '%s\\n' \"$@\"\n" << stub << "\n";
    // A newly written file is not executable, and the script starts this one by its path.
    fs::permissions(job.kempt, fs::perms::owner_all);
    const std::string file = scratch.file("job.sh");
    std::ofstream(file) << script(job);
    // `environment` stands in front of `bash` as assignments such as SLURM_ARRAY_TASK_ID=0, so
    // they hold for this one run and do not leak into the test process.
    return runCommand(environment + " bash " + shellQuoted(file));
}

// Runs the array script as Slurm would, once for each index, and compares the arguments that reach
// kempt instead of the script's text. The blanks in the paths show that each path arrives as one
// argument.
TEST(SlurmScripts, MissingFramesTasksRenderTheirRuns)
{
    const test::ScratchFolder scratch("farm-runs");
    FarmJob job{"",
                "/sh ot/scene.toml",
                {0, 11},
                3,
                "/sh ot/f-%04d.png",
                "/sh ot/sheet.png",
                "/shot/slurm",
                "",
                "",
                1,
                {}};
    // With explicit runs the number of tasks comes from this list and not from the shard count:
    // two entries give the array 0-1 although the job asks for three shards.
    job.taskRuns = {{{4, 5}, {9, 9}}, {{10, 11}}};
    EXPECT_NE(renderArrayScript(job).find("#SBATCH --array=0-1\n"), std::string::npos);
    // Each render gets as many threads as the task has CPUs on its node (every core when the
    // script runs outside Slurm).
    const char *expected[] = {
        "call\nrender\n/sh ot/scene.toml\n--frames\n4-5\n-o\n/sh ot/f-%04d.png\n--threads\n0\n"
        "call\nrender\n/sh ot/scene.toml\n--frames\n9\n-o\n/sh ot/f-%04d.png\n--threads\n0\n",
        "call\nrender\n/sh ot/scene.toml\n--frames\n10-11\n-o\n/sh ot/f-%04d.png\n--threads\n2\n"};
    // Task 0 has two runs and so calls kempt twice, the second time with the single frame 9
    // written without a dash. It has no SLURM_CPUS_ON_NODE and gets 0 threads; task 1 is given 2.
    for (int task = 0; task < 2; ++task) {
        const CommandResult result =
            runWithStubKempt(scratch, job, renderArrayScript, "",
                             (task == 1 ? "SLURM_CPUS_ON_NODE=2 " : "") +
                                 std::string("SLURM_ARRAY_TASK_ID=") + std::to_string(task));
        EXPECT_EQ(result.status, 0) << result.err;
        // The script first prints a line with its task and host. The output of `uname -n` brings
        // the line break that ends that line, so `expected` follows directly.
        EXPECT_EQ(result.out, "kempt: task " + std::to_string(task) + " on " +
                                  runCommand("uname -n").out + expected[task]);
    }
    // The tasks are 0 and 1, so index 2 has nothing to render. It must fail with a message, since
    // a quiet success would look like finished work.
    const CommandResult stray =
        runWithStubKempt(scratch, job, renderArrayScript, "", "SLURM_ARRAY_TASK_ID=2");
    EXPECT_EQ(stray.status, 1);
    EXPECT_NE(stray.err.find("task 2 has no frames"), std::string::npos) << stray.err;
}

// The check script turns on the exit status of contact-sheet, so a stub that exits with 0 or 1 is
// enough to take it down both paths without any frames.
TEST(SlurmScripts, AFailedCheckPrintsTheLineThatRendersTheRestAgain)
{
    const test::ScratchFolder scratch("farm-check");
    const FarmJob job{"",
                      "/sh ot/it's.toml",
                      {0, 11},
                      3,
                      "/sh ot/f-%04d.png",
                      "/sh ot/sheet.png",
                      "/shot/slurm",
                      "render",
                      "10:00",
                      1,
                      {}};
    const CommandResult passed = runWithStubKempt(scratch, job, checkScript, "exit 0", "");
    EXPECT_EQ(passed.status, 0) << passed.err;
    // After a successful check nothing may be printed to standard error, in particular not the
    // advice to render again.
    EXPECT_EQ(passed.err, "");

    const CommandResult failed = runWithStubKempt(scratch, job, checkScript, "exit 1", "");
    // The script must still fail after printing its advice; otherwise the check job would end as a
    // success with frames missing.
    EXPECT_EQ(failed.status, 1);
    const std::string intro = "kempt: to render only the missing frames again, run:\n  ";
    // `rfind` from position 0 asks whether the text begins with `intro`. It is an assertion
    // because `substr` below throws when the text is shorter than `intro`.
    ASSERT_EQ(failed.err.rfind(intro, 0), 0u) << failed.err;
    // The printed line, run by the shell, hands kempt exactly the job's paths and options.
    const std::string line = failed.err.substr(intro.size());
    // The printed line names the program by the path that runWithStubKempt put into its copy of
    // the job, so the new stub has to replace the old one there.
    const std::string stub = scratch.file("bin dir/it's kempt");
    // Overwriting keeps the file's permissions, so it stays executable. This stub leaves out the
    // "call" line and the failing exit, and its output is the bare argument list.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$@\"\n";
    const CommandResult rerun = runCommand("bash -c " + shellQuoted(line));
    EXPECT_EQ(rerun.status, 0) << line << rerun.err;
    // The apostrophe in the scene's name has passed through the check script's quoting and then
    // the printed line's, and must come out unchanged. The sheet is named because it is not the
    // default one.
    EXPECT_EQ(rerun.out, "farm\nslurm\n/sh ot/it's.toml\n--frames\n0-11\n--shards\n3\n-o\n"
                         "/sh ot/f-%04d.png\n--sheet\n/sh ot/sheet.png\n--partition\nrender\n"
                         "--time\n10:00\n--missing-only\n")
        << line;
}

// Values in #SBATCH lines are not read by a shell, so quoting cannot protect them as it does in
// the commands. What would break or change a directive has to be refused before a script is
// written.
TEST(SlurmScripts, RefusesWhatADirectiveCannotCarry)
{
    // The next test accepts these same values with a proper time, so a refusal below comes from
    // the one field that each case changes.
    const FarmJob good{"/k", "/s.toml", {0, 1}, 1, "/o/f-%d.png", "/o/s.png", "/o/slurm",
                       "",   "",        1,      {}};
    struct Case {
        const char *what;
        FarmJob job;
    };
    std::vector<Case> cases;
    cases.push_back({"partition with ;", good});
    cases.back().job.partition = "a;b";
    cases.push_back({"partition with a line break", good});
    // The line break would end the partition directive and turn the rest of the value into a
    // directive of its own.
    cases.back().job.partition = "a\n#SBATCH --uid=0";
    cases.push_back({"time with a blank", good});
    cases.back().job.time = "1 0";
    // Each of these has an empty part, too many parts, a sign or the wrong case: "1-" has no hours
    // after the days, and "unlimited" is refused while the next test accepts "UNLIMITED".
    for (const char *time : {"::::", "-", "1:00:00:00:00", "1-", "-5", "1:", ":30", "1-2-3",
                             "1-2:3:4:5", "unlimited"}) {
        cases.push_back({"a time Slurm would refuse", good});
        cases.back().job.time = time;
    }
    cases.push_back({"log folder with a backslash (Slurm: replace no symbol)", good});
    // The C++ literal holds a single backslash, so the folder is /o\x/slurm. In a log file name it
    // would stop Slurm from filling in %A and %a.
    cases.back().job.logFolder = "/o\\x/slurm";
    cases.push_back({"scene path with a line break", good});
    cases.back().job.scene = "/s\nrm -rf /.toml";
    cases.push_back({"log folder with a blank", good});
    // The log folder is written unquoted into `#SBATCH --output`, where a blank would end the
    // value. Scene and frame paths may hold blanks because they stand quoted in the command.
    cases.back().job.logFolder = "/o o/slurm";
    for (const Case &c : cases)
        EXPECT_TRUE(farmJobProblem(c.job)) << c.what << ": " << c.job.time;
}

TEST(SlurmScripts, TakesEveryTimeFormOfSbatch)
{
    FarmJob job{"/k", "/s.toml", {0, 1}, 1, "/o/f-%d.png", "/o/s.png", "/o/slurm", "", "", 1, {}};
    // The forms are minutes, minutes:seconds, hours:minutes:seconds, and days followed by hours,
    // minutes and seconds. So "30:15" is thirty minutes and fifteen seconds, while "1-12" is a day
    // and twelve hours. A plain number of minutes may run past a day, as 100000 does.
    for (const char *time : {"30", "30:15", "1:30:00", "1-12", "1-12:30", "1-12:30:15", "100000",
                             "UNLIMITED", "INFINITE"}) {
        job.time = time;
        EXPECT_FALSE(farmJobProblem(job)) << time;
    }
}

TEST(SlurmScripts, TheCheckJobLooksForTheFramesOfTheSceneStep)
{
    FarmJob job{"/k", "/s.toml", {0, 11}, 3, "/o/f-%d.png", "/o/s.png", "/o/slurm", "", "", 1, {}};
    // With step 2 the tasks write frames 0, 2, 4 and so on up to 10. A check without the step
    // would report the six odd frames as missing, although nobody meant to render them.
    job.frameStep = 2;
    EXPECT_NE(checkScript(job).find(" contact-sheet '/o/f-%d.png' --frames 0-11 --step 2 "),
              std::string::npos)
        << checkScript(job);
}

// Gives each test its own scratch folder and a way to fill it with frames of a known colour, which
// the command then reads as the output of a render.
class ContactSheetCommand : public ::testing::Test {
protected:
    /// A 64 x 48 frame of one colour.
    void writeFrame(int number, unsigned char r, unsigned char g, unsigned char b)
    {
        std::vector<unsigned char> pixels(64 * 48 * 3);
        for (std::size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = r;
            pixels[i + 1] = g;
            pixels[i + 2] = b;
        }
        const std::string path = folder + "/f-" + std::to_string(number) + ".png";
        // The last argument is the length of a row in bytes, 64 * 3 = 192. A failed assertion here
        // returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(stbi_write_png(path.c_str(), 64, 48, 3, pixels.data(), 64 * 3));
    }

    // Must stay declared before `folder`, which is initialised from it.
    test::ScratchFolder scratch{"sheet"};
    std::string folder = scratch.path().string();
};

TEST_F(ContactSheetCommand, TilesEveryNthFrameUnderItsNumber)
{
    // The five colours differ, so the colour of a tile tells which frame it was made from.
    const unsigned char colours[5][3] = {
        {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}};
    for (int i = 0; i < 5; ++i)
        writeFrame(i, colours[i][0], colours[i][1], colours[i][2]);
    // Every second frame of 0-4 gives 0, 2 and 4. A tile width of 32 halves the 64 x 48 frames to
    // 32 x 24.
    const CommandResult result = runCommand(kemptBinary() + " contact-sheet " + folder +
                                            "/f-%d.png --frames 0-4 "
                                            "--every 2 --columns 2 --tile-width 32 -o " +
                                            folder + "/sheet.png");
    ASSERT_EQ(result.status, 0) << result.err;

    int width = 0, height = 0, channels = 0;
    // The final 3 asks for RGB whatever the file holds, so the pixel arithmetic below can count on
    // three bytes a pixel.
    unsigned char *sheet =
        stbi_load((folder + "/sheet.png").c_str(), &width, &height, &channels, 3);
    ASSERT_NE(sheet, nullptr);
    // Frames 0, 2, 4 in two columns: tiles 32 x 24 under 26-pixel label strips, 4-pixel gaps.
    EXPECT_EQ(width, 4 + 2 * (32 + 4));
    // The three tiles need two rows, each with a label strip, a tile and a gap: 4 + 2 * 54 = 112
    // pixels high, beside a width of 4 + 2 * 36 = 76.
    EXPECT_EQ(height, 4 + 2 * (26 + 24 + 4));
    // The second column starts at 4 + 32 + 4 = 40 and the second row at 4 + 26 + 24 + 4 = 58. Half
    // a tile, 16 across and 12 down, leads to the centre, far from edges that scaling could blend.
    const struct {
        int x, y, frame;
    } centres[] = {{4 + 16, 4 + 26 + 12, 0}, {40 + 16, 4 + 26 + 12, 2}, {4 + 16, 58 + 26 + 12, 4}};
    for (const auto &centre : centres) {
        // Rows follow each other without padding. The first centre, x = 20 and y = 42, lies at
        // byte (42 * 76 + 20) * 3 = 9636.
        const unsigned char *pixel = sheet + (std::size_t(centre.y) * width + centre.x) * 3;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pixel[k], colours[centre.frame][k]) << "frame " << centre.frame;
    }
    // The label strip of the first tile holds light text on the dark background.
    bool labelled = false;
    // Scans the red values of rows 4-29, the 26 pixels above the first tile. Frame 0 has a red of
    // exactly 200, so the strict comparison cannot be met by the frame's own colour.
    for (int y = 4; y < 30; ++y)
        for (int x = 4; x < 36; ++x)
            labelled |= sheet[(std::size_t(y) * width + x) * 3] > 200;
    EXPECT_TRUE(labelled);
    stbi_image_free(sheet);
}

TEST_F(ContactSheetCommand, MissingFramesAreListedAndNothingIsWritten)
{
    // Of frames 0-6 this leaves out 2, 3 and 5, so the message must join neighbours into a run and
    // list the single frame by itself: "2-3, 5".
    for (int i : {0, 1, 4, 6})
        writeFrame(i, 10, 20, 30);
    const CommandResult result = runCommand(kemptBinary() + " contact-sheet " + folder +
                                            "/f-%d.png --frames 0-6 -o " + folder + "/s.png");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("3 of 7 frames are missing"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(": 2-3, 5\n"), std::string::npos) << result.err;
    // The check comes before the tiling, so a gap leaves no half-filled sheet that could pass for
    // a finished one.
    EXPECT_FALSE(fs::exists(folder + "/s.png"));
}

TEST_F(ContactSheetCommand, WithAStepOnlyTheFramesOfTheStepAreLookedFor)
{
    // The step counts from the first frame of the range, so 1-8 by 2 means 1, 3, 5 and 7. Frame 8
    // is absent and must not be missed.
    for (int i : {1, 3, 5, 7})
        writeFrame(i, 10, 20, 30);
    const CommandResult whole =
        runCommand(kemptBinary() + " contact-sheet " + folder +
                   "/f-%d.png --frames 1-8 --step 2 --every 2 -o " + folder + "/s.png");
    EXPECT_EQ(whole.status, 0) << whole.err;
    // `--every` counts the frames of the step, not frame numbers: every second one of the four
    // makes two tiles.
    EXPECT_NE(whole.err.find(": 2 of frames 1-8"), std::string::npos) << whole.err;
    fs::remove(folder + "/f-5.png");
    // Writes to another name than the first run, whose s.png is still there and would hide whether
    // this run wrote a sheet.
    const CommandResult gap = runCommand(kemptBinary() + " contact-sheet " + folder +
                                         "/f-%d.png --frames 1-8 --step 2 -o " + folder + "/t.png");
    EXPECT_EQ(gap.status, 1);
    EXPECT_NE(gap.err.find("1 of 4 frames are missing"), std::string::npos) << gap.err;
    EXPECT_NE(gap.err.find(": 5\n"), std::string::npos) << gap.err;
    EXPECT_FALSE(fs::exists(folder + "/t.png"));
    // A step of zero would never leave the first frame. It is a mistake in the command line and
    // exits with 2, unlike missing frames, which exit with 1.
    const CommandResult zero =
        runCommand(kemptBinary() + " contact-sheet " + folder + "/f-%d.png --frames 1-8 --step 0");
    EXPECT_EQ(zero.status, 2);
    EXPECT_NE(zero.err.find("--step 0 is not a frame step"), std::string::npos) << zero.err;
}

// With no sbatch to be found on PATH, a dry run that tried to submit would fail, so status 0 shows
// that it did not.
TEST(FarmCommand, DryRunPrintsBothScriptsAndSubmitsNothing)
{
    const std::string scene = std::string(KEMPT_SOURCE_DIR) + "/docs/examples/swinging-hair.toml";
    const test::ScratchFolder scratch("farm-dry");
    const std::string output = scratch.file("shot");
    const CommandResult result =
        runCommand("PATH=/nonexistent " + kemptBinary() + " farm slurm " + scene +
                   " --frames 0-9 --shards 4 -o " + output + "/f-%04d.png --dry-run");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("#SBATCH --array=0-3\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--shard \"$SLURM_ARRAY_TASK_ID/4\""), std::string::npos);
    // `afterany` starts the check once the array has ended, even when tasks failed. That is when
    // the list of missing frames is needed.
    EXPECT_NE(result.out.find("--dependency=afterany:"), std::string::npos);
    // The output folder is named but must not be created: a dry run leaves the disk as it was.
    EXPECT_FALSE(fs::exists(output));
}

TEST(FarmCommand, MissingOnlySubmitsTheFramesThatAreNotThere)
{
    const std::string scene = std::string(KEMPT_SOURCE_DIR) + "/docs/examples/swinging-hair.toml";
    const test::ScratchFolder scratch("farm-missing");
    const std::string pattern = scratch.file("f-%02d.png");
    const std::string farm = "PATH=/nonexistent " + kemptBinary() + " farm slurm " + scene +
                             " --frames 0-11 --shards 3 -o " + pattern + " --missing-only";
    // Writes frames 0-4 and 9-11 and leaves 5-8 open. The files hold plain text rather than
    // images, as what counts here is that a file is there.
    for (int frame = 0; frame < 12; ++frame)
        if (frame < 5 || frame > 8)
            std::ofstream(scratch.file("f-" + std::string(frame < 10 ? "0" : "") +
                                       std::to_string(frame) + ".png"))
                << "frame";
    fs::create_directory(scratch.file("f-07.png")); // a folder is not a frame

    // Frame 7 is still missing in spite of the folder of that name. Four frames in three tasks are
    // dealt out as 2, 1 and 1, which gives 5-6, 7 and 8.
    const CommandResult dry = runCommand(farm + " --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("#SBATCH --array=0-2\n"), std::string::npos) << dry.out;
    for (const char *task : {"0) ranges=(5-6) ;;\n", "1) ranges=(7) ;;\n", "2) ranges=(8) ;;\n"})
        EXPECT_NE(dry.out.find(task), std::string::npos) << task << "\nin\n" << dry.out;
    // The check job still checks, and tiles, the whole range.
    EXPECT_NE(dry.out.find("contact-sheet '" + pattern + "' --frames 0-11 "), std::string::npos);

    for (int frame = 5; frame <= 8; ++frame) {
        // For frame 7 this removes the folder, since a file cannot be opened for writing in its
        // place. For the others there is nothing to remove, which is no error.
        fs::remove(scratch.file("f-0" + std::to_string(frame) + ".png"));
        std::ofstream(scratch.file("f-0" + std::to_string(frame) + ".png")) << "frame";
    }
    // This run has no `--dry-run` and still finds no sbatch, so it can succeed only by seeing that
    // nothing is left to submit.
    const CommandResult complete = runCommand(farm);
    EXPECT_EQ(complete.status, 0) << complete.err;
    EXPECT_NE(complete.out.find("every frame of 0-11 is there"), std::string::npos) << complete.out;
    // With nothing to submit, no folder for job logs is made either.
    EXPECT_FALSE(fs::exists(scratch.file("slurm")));
}

TEST(FarmCommand, FailuresBeforeSubmittingAreClear)
{
    const std::string scene = std::string(KEMPT_SOURCE_DIR) + "/docs/examples/swinging-hair.toml";
    struct Case {
        std::string arguments;
        int status;
        const char *message;
    };
    // Status 2 marks a mistake in the command line and 1 a scene that cannot be read. The sheet is
    // compared with the frames after its path is tidied, so "/./f-07.png" still counts as frame 7.
    // In the last case the range 0-5 does not include frame 7, so the same sheet is allowed.
    const Case cases[] = {
        {scene + " --shards 0 -o /nonexistent-kempt/f-%d.png --dry-run", 2,
         "--shards 0 is not a task count"},
        {scene + " --shards 2 -o /nonexistent-kempt/f.png --dry-run", 2, "is not a frame pattern"},
        {scene + " --shards 2 --frames 9-3 -o /nonexistent-kempt/f-%d.png --dry-run", 2,
         "--frames 9-3 is not a frame range"},
        {"/nonexistent.toml --shards 2 -o /nonexistent-kempt/f-%d.png --dry-run", 1,
         "nonexistent.toml"},
        // The check job would refuse the sheet, or write it over a frame, once all is rendered.
        {scene + " --shards 2 -o /nonexistent-kempt/f-%d.png --sheet s.jpg --dry-run", 2,
         "--sheet s.jpg: kempt writes .png files here"},
        {scene + " --shards 2 -o /nonexistent-kempt/f-%02d.png --sheet /nonexistent-kempt/./f-07.png "
                 "--dry-run",
         2, "--sheet /nonexistent-kempt/./f-07.png is frame 7 of /nonexistent-kempt/f-%02d.png"},
        {scene + " --shards 2 --frames 0-5 -o /nonexistent-kempt/f-%02d.png --sheet "
                 "/nonexistent-kempt/f-07.png --dry-run",
         0, ""},
    };
    for (const Case &c : cases) {
        const CommandResult result = runCommand(kemptBinary() + " farm slurm " + c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.err;
        // The accepted case has an empty message, which is found in any text, so there the status
        // alone decides.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// Same missing sbatch as in the dry run test, but now a submission is asked for. The failure has
// to name sbatch and point to `--dry-run`, which works without it.
TEST(FarmCommand, WithoutSbatchItSaysHowToGoOn)
{
    const test::ScratchFolder scratch("farm");
    const std::string folder = scratch.path().string();
    const std::string scene = std::string(KEMPT_SOURCE_DIR) + "/docs/examples/swinging-hair.toml";
    const CommandResult result = runCommand("PATH=/nonexistent " + kemptBinary() + " farm slurm " +
                                            scene + " --shards 2 -o " + folder + "/f-%04d.png");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("sbatch could not be run"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("--dry-run"), std::string::npos) << result.err;
}

} // namespace
} // namespace kempt::cli

namespace kempt::cli {
namespace {

/// A docs/examples scene at 160 x 120, its object files named by absolute path, in `folder`.
std::string smallExampleScene(const std::string &folder, const std::string &example,
                              const std::vector<std::pair<std::string, std::string>> &edits)
{
    const std::string examples = std::string(KEMPT_SOURCE_DIR) + "/docs/examples/";
    std::ifstream in(examples + example);
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    // Each edit changes the first place where its text stands. Text that is no longer in the
    // example fails the test, so a changed example cannot quietly render at full size.
    for (const auto &[from, to] : edits) {
        const std::size_t at = scene.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            scene.replace(at, from.size(), to);
    }
    // The copy lies in another folder, where relative object names would lead nowhere. The
    // searched text is 8 characters long, so the folder goes in right after the opening quote, and
    // searching on from `at + 1` keeps the same entry from being found twice.
    for (std::size_t at = scene.find("file = \""); at != std::string::npos;
         at = scene.find("file = \"", at + 1))
        scene.insert(at + 8, examples);
    const std::string path = folder + "/" + example;
    std::ofstream(path) << scene;
    return path;
}

std::string smallSwingingHairScene(const std::string &folder)
{
    // A quarter of the width and height leaves a sixteenth of the pixels, which keeps the repeated
    // renders short.
    return smallExampleScene(
        folder, "swinging-hair.toml",
        {{"frame_width = 640", "frame_width = 160"}, {"frame_height = 480", "frame_height = 120"}});
}

std::set<std::string> filesIn(const std::string &folder)
{
    // A set puts the names in order, so two folders compare equal whatever order the file system
    // lists them in.
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string bytesOf(const std::string &path)
{
    // Binary mode keeps every byte as it is. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Renders the range once in one process and once in four shares, then compares the files byte for
// byte. A share that starts in mid-range must therefore reach the same state as the run that
// rendered the frames before it.
TEST(RenderShards, TheSharesTogetherWriteAWholeRunOnce)
{
    const test::ScratchFolder scratch("shards");
    const std::string folder = scratch.path().string();
    const std::string scene = smallSwingingHairScene(folder);
    fs::create_directories(folder + "/whole");
    // Frames 4-9 cover the head's start: the dynamics must carry over into every share.
    const CommandResult whole =
        runCommand(kemptBinary() + " render " + scene + " --frames 4-9 --threads 2 -o " + folder +
                   "/whole/f-%02d.png");
    ASSERT_EQ(whole.status, 0) << whole.err;

    std::set<std::string> union_;
    // Six frames in four shares are split 2, 2, 1 and 1: 4-5, 6-7, 8 and 9. The shares write to
    // separate folders, so that a frame rendered twice shows up instead of being overwritten.
    for (int i = 0; i < 4; ++i) {
        const std::string share = folder + "/share" + std::to_string(i);
        fs::create_directories(share);
        // The shares leave out `--threads 2`, so equal bytes also show that the picture does not
        // depend on that option.
        const CommandResult result =
            runCommand(kemptBinary() + " render " + scene + " --frames 4-9 --shard " +
                       std::to_string(i) + "/4 -o " + share + "/f-%02d.png");
        ASSERT_EQ(result.status, 0) << result.err;
        for (const std::string &file : filesIn(share)) {
            // `insert` reports false when the name is already there, which means that an earlier
            // share wrote the same frame.
            EXPECT_TRUE(union_.insert(file).second) << file << " written by two shares";
            EXPECT_EQ(bytesOf(share + "/" + file), bytesOf(folder + "/whole/" + file)) << file;
        }
    }
    // Catches frames that no share wrote. The count after it makes sure that the whole run itself
    // held all six.
    EXPECT_EQ(union_, filesIn(folder + "/whole"));
    EXPECT_EQ(union_.size(), 6u);
}

TEST(RenderShards, TheCompositorDrawsAFrameAloneAsInARun)
{
    // The compositor places its clones by the sample position of the pixel before; the first
    // frame a process renders must not differ from the same frame rendered after others.
    const test::ScratchFolder scratch("shards-compositor");
    const std::string folder = scratch.path().string();
    // The example ends at frame 0, so its last frame is moved to 2 to give the run earlier frames
    // to draw first.
    const std::string scene = smallExampleScene(folder, "compositor-hair.toml",
                                                {{"last_frame = 0", "last_frame = 2"},
                                                 {"frame_width = 480", "frame_width = 160"},
                                                 {"frame_height = 360", "frame_height = 120"}});
    const CommandResult run =
        runCommand(kemptBinary() + " render " + scene + " -o " + folder + "/run-%d.png");
    ASSERT_EQ(run.status, 0) << run.err;
    // A new process that draws frame 2 and nothing before it, as a farm task may have to.
    const CommandResult alone = runCommand(kemptBinary() + " render " + scene + " --frames 2 -o " +
                                           folder + "/alone-%d.png");
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(bytesOf(folder + "/alone-2.png"), bytesOf(folder + "/run-2.png"));
}

TEST(RenderShards, TheCheckJobFindsEveryFrameTheTasksWroteWithAFrameStep)
{
    const test::ScratchFolder scratch("farm-step");
    const std::string folder = scratch.path().string();
    // The first edit puts a second line into the scene, which sets the frame step in the file
    // itself. Neither the farm command nor the scripts are told of it by this test, so they have
    // to take it from the scene.
    const std::string scene =
        smallExampleScene(folder, "swinging-hair.toml",
                          {{"last_frame = 59", "last_frame = 11\nframe_step = 2"},
                           {"frame_width = 640", "frame_width = 32"},
                           {"frame_height = 480", "frame_height = 24"}});
    fs::create_directories(folder + "/out");
    const CommandResult dry = runCommand(kemptBinary() + " farm slurm " + scene +
                                         " --shards 3 -o " + folder + "/out/f-%04d.png --dry-run");
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The two scripts as the dry run prints them, each after its "# .../NAME.sbatch" line.
    auto script = [&](const std::string &name, const std::string &next) {
        // The header line ends in "/NAME.sbatch" and a line break. The slash, the 7 characters of
        // ".sbatch" and the break make the 9 that are added to the name's length below to reach
        // the script's first line.
        const std::size_t from = dry.out.find("/" + name + ".sbatch\n");
        // Goes back from `next` to the break before its line, so that the header of the following
        // part does not end up in this script.
        const std::size_t to = dry.out.rfind('\n', dry.out.find(next));
        EXPECT_NE(from, std::string::npos) << dry.out;
        const std::size_t start = from + name.size() + 9;
        const std::string path = folder + "/" + name + ".sh";
        std::ofstream(path) << dry.out.substr(start, to - start);
        return path;
    };
    // The dry run prints the render script, then the check script, then the submit commands, and
    // each part is cut off where the next begins.
    const std::string render = script("render", "/check.sbatch\n");
    const std::string check = script("check", "# submitted as:");
    // Plays the array by hand, one task after another, with the index that Slurm would set.
    for (int task = 0; task < 3; ++task) {
        const CommandResult result =
            runCommand("SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " bash " + render);
        ASSERT_EQ(result.status, 0) << result.err;
    }
    // The six even frames, each written by one of the tasks, and nothing else in the folder.
    EXPECT_EQ(filesIn(folder + "/out"),
              (std::set<std::string>{"f-0000.png", "f-0002.png", "f-0004.png", "f-0006.png",
                                     "f-0008.png", "f-0010.png"}));
    const CommandResult result = runCommand("bash " + check);
    EXPECT_EQ(result.status, 0) << result.err;
    // Without `--sheet` the contact sheet goes beside the frames. It is there only if the check
    // looked for the same six frames that the tasks wrote.
    EXPECT_TRUE(fs::exists(folder + "/out/contact-sheet.png")) << result.err;
}

TEST(RenderShards, ABadShareIsAUsageError)
{
    // The escaped quotes reach the shell as "", which hands kempt an empty argument rather than
    // none.
    for (const char *shard : {"3/3", "1/0", "x", "-1/2", "\"\"", "/"}) {
        // No scene is given, and still the message has to be about the share: it is refused before
        // any rendering starts.
        const CommandResult result = runCommand(kemptBinary() + " render --shard " +
                                                std::string(shard) + " -o never-%d.png");
        EXPECT_EQ(result.status, 2) << shard;
        EXPECT_NE(result.err.find("is not a share"), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace kempt::cli
