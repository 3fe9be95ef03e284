// A driver that acts for the user on panels whose actions ran out, as the window driver does,
// and the record of what it did: replayed headless, the record gives the plug-in the same
// calls, in the same order, with the same values.
#include "hostapp/panels/script_recorder.h"
#include "hostapp/panels/script_runner.h"
#include "tests/hostapp/panels/probe_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kempt::host::testing {
namespace {

using Lines = std::vector<std::string>;

// A user at a window: for each opening of a panel of a title, a list of things to do there.
class ScriptedUser : public PanelDriver {
public:
    using Step = std::function<void(ScriptedUser &, PanelService &, Panel &)>;

    ScriptedUser(ScriptRecorder &recorder) : recorder_(recorder) {}

    void plan(const std::string &title, std::vector<Step> steps) { plans_[title].push_back(steps); }

    void drive(PanelService &service, Panel &panel) override
    {
        recorder_.opened(panel);
        std::vector<std::vector<Step>> &plans = plans_[panel.title()];
        if (!plans.empty()) {
            std::vector<Step> steps = plans.front();
            plans.erase(plans.begin());
            for (Step &step : steps)
                if (panel.isOpen)
                    step(*this, service, panel);
        }
        recorder_.closed(panel);
    }

    // What a window does with a value typed or picked: one script line, carried out and kept.
    static Step line(const std::string &text)
    {
        return [text](ScriptedUser &user, PanelService &service, Panel &panel) {
            PanelScript parsed = PanelScript::parse(text);
            ASSERT_EQ(parsed.mainActions().size(), 1u) << parsed.error();
            ASSERT_EQ(service.perform(panel, parsed.mainActions().front()), "") << text;
            user.recorder_.record(panel, text);
        };
    }

    // A hand drag: a press, moves along an uneven path (one repeated, one outside the control),
    // a release, on the panel's first OpenGL control.
    static Step handDrag(std::vector<std::pair<int, int>> path, int button, int modifiers)
    {
        return [path, button, modifiers](ScriptedUser &user, PanelService &service, Panel &panel) {
            Control &view = *panel.nthOfKind(ControlKind::OpenGL, 1);
            ASSERT_EQ(pointerProblem(panel, view), "");
            MouseGesture gesture(service, panel, view, button, modifiers, path[0].first,
                                 path[0].second);
            for (size_t i = 1; i < path.size(); ++i)
                gesture.moveTo(path[i].first, path[i].second);
            gesture.release();
            user.recorder_.record(panel, gesture.scriptLine(scriptName(service, panel, view)));
        };
    }

private:
    ScriptRecorder &recorder_;
    std::map<std::string, std::vector<std::vector<Step>>> plans_;
};

TEST(PanelDriver, WhatTheUserDidReplaysHeadlessWithTheSameCallbacks)
{
    const std::string start = "set count 2\n"
                              "panel \"Probe Color\"\n"
                              "  set RGBControl#1 9 9 9\n"
                              "end\n";
    ScriptRecorder recorder;
    recorder.setStart(PanelScript::parse(start));
    ScriptedUser user(recorder);
    using S = ScriptedUser;
    user.plan("Probe", {S::handDrag({{10, 10}, {12, 11}, {12, 11}, {30, -4}, {31, 20}},
                                    HOST_QUALIFIER_LEFT_DOWN, HOST_QUALIFIER_CONTROL),
                        S::handDrag({{5, 6}}, HOST_QUALIFIER_RIGHT_DOWN, HOST_QUALIFIER_SHIFT),
                        S::line("set name \"two words\""), S::line("press color"),
                        S::line("press color"), S::line("key f3"), S::line("ok")});
    // The first colour panel runs the start's block, then the user goes on there; the second
    // had no block of its own.
    user.plan("Probe Color", {S::line("cancel")});
    user.plan("Probe Color", {S::line("set RGBControl#1 1 2 3"), S::line("ok")});

    ProbeRun byHand;
    byHand.panels.setDriver(&user);
    PanelScript script = PanelScript::parse(start);
    byHand.run(std::move(script));
    ASSERT_FALSE(byHand.panels.scriptFailed()) << byHand.panels.scriptError();

    const std::string record = recorder.text();
    EXPECT_EQ(record, "set count 2\n"
                      "panel \"Probe Color\"\n"
                      "  set RGBControl#1 9 9 9\n"
                      "  cancel\n"
                      "end\n"
                      "drag OpenGLControl#1 10 10 12 11 12 11 30 -4 31 20 1 ctrl\n"
                      "click OpenGLControl#1 5 6 right shift\n"
                      "set name \"two words\"\n"
                      "press color\n"
                      "press color\n"
                      "panel \"Probe Color\"\n"
                      "  set RGBControl#1 1 2 3\n"
                      "  ok\n"
                      "end\n"
                      "key f3\n"
                      "ok\n");

    ProbeRun replay;
    replay.run(record);
    ASSERT_FALSE(replay.panels.scriptFailed()) << replay.panels.scriptError();
    EXPECT_TRUE(replay.panels.finishScript()) << replay.panels.scriptError();
    EXPECT_EQ(replay.log(), byHand.log());
    // The drag's every point reached the plug-in: four moves, the repeated one too.
    EXPECT_EQ(byHand.linesStartingWith("move").size(), 4u);
    EXPECT_EQ(byHand.linesStartingWith("color "), (Lines{"color 0 9 9 9", "color 1 1 2 3"}));
}

TEST(PanelDriver, ScriptNamesFindTheirControlWithoutSwitchingTabs)
{
    ProbeRun probe;
    struct Seen {
        std::vector<std::string> names;
    } seen;
    class Namer : public PanelDriver {
    public:
        explicit Namer(Seen &seen) : seen_(seen) {}
        void drive(PanelService &service, Panel &panel) override
        {
            for (const auto &control : panel.controls()) {
                std::string name = scriptName(service, panel, *control);
                std::string problem;
                PanelScript parsed = PanelScript::parse("press " + name);
                ASSERT_FALSE(parsed.hasError()) << name;
                int tab = panel.tabRow() ? panel.tabRow()->intValue() : -1;
                EXPECT_EQ(findScriptControl(service, panel,
                                            parsed.mainActions().front().arguments[0].text,
                                            problem),
                          control.get())
                    << name << ": " << problem;
                EXPECT_EQ(panel.tabRow() ? panel.tabRow()->intValue() : -1, tab) << name;
                seen_.names.push_back(name);
            }
        }

    private:
        Seen &seen_;
    } namer(seen);
    probe.panels.setDriver(&namer);
    probe.run("");
    ASSERT_FALSE(seen.names.empty());
    EXPECT_EQ(seen.names.front(), "ChoiceControl#1"); // the tab row has no label
    EXPECT_EQ(seen.names.at(1), "OpenGLControl#1");
}

TEST(PanelScriptWord, QuotesWhatASplitWouldChange)
{
    const struct {
        const char *text;
        const char *word;
    } cases[] = {
        {"plain", "plain"},
        {"two words", "\"two words\""},
        {"", "\"\""},
        {"#hash", "\"#hash\""},
        {"in#side", "in#side"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(scriptWord(c.text), c.word) << c.text;
        std::vector<ScriptToken> tokens;
        std::string problem;
        ASSERT_TRUE(splitScriptLine("set " + scriptWord(c.text), tokens, problem)) << problem;
        ASSERT_EQ(tokens.size(), 2u) << c.text;
        EXPECT_EQ(tokens[1].text, c.text);
    }
}

} // namespace
} // namespace kempt::host::testing
