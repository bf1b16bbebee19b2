// docs/parameters.md against the plug-in: every parameter the plug-in has is in the doc's table
// with its name, range and default, and nothing else is; and for every value the doc lists, the
// window, set to it as a host sets it, shows what the doc says it shows. The expected side is the
// doc file as read here, so a wrong row fails.
#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "core/ScaleTables.h"
#include "gui/KvZENTRA_KnobUnitAndStepBehaveUnit.h"
#include "gui/KvZENTRA_PanelMenu.h"
#include "gui/KvZENTRA_SeqDirPanel.h"
#include "lookandfeel/KvZENTRA_CLAF_FlatNormalKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_LfoDepthKnob.h"
#include "lookandfeel/KvZENTRA_CLAF_PolarityButton.h"

#include <functional>
#include <map>
#include <optional>

namespace
{
    const juce::String docPath = "docs/parameters.md";
    /** What the doc writes for a value the window shows nothing for. */
    const juce::String nothingShown = juce::CharPointer_UTF8 ("\xe2\x80\x94");
    constexpr int numSteps = 16;

    // The window learns of a host's change through timers, the slowest the parameter tree's (at
    // least every 500 ms). A timer slower than all of them, started after the change, has ticked
    // this often only once each of them has had its turns since: JUCE runs due timers in the order
    // they fell due and delivers posted messages in order, so a busy machine delays both alike.
    constexpr int settleTickMs = 600;
    constexpr int settleTicks = 4;
    constexpr double stuckMs = 120000.0;   // only a message loop that stopped waits this long

    struct TickCounter : juce::Timer
    {
        int ticks = 0;
        void timerCallback() override   { ++ticks; }
    };

    /** Runs the message loop until the window shows what it should, or until its timers have had
        their turns since the change (only a wrong reading gets there, however busy the machine). */
    void waitForWindow (const std::function<bool()>& shows)
    {
        TickCounter turns;
        turns.startTimer (settleTickMs);
        kvz::guitest::runMessageLoopUntil ([&] { return shows() || turns.ticks >= settleTicks; }, stuckMs);
    }

    struct DocParameter
    {
        juce::String id, name;
        double low = 0.0, high = 0.0, defaultValue = 0.0;
        int line = 0;
    };

    struct DocValue
    {
        double value = 0.0;
        juce::String shown, meaning;
        int line = 0;
    };

    /** A table of values under a heading that names its parameter. */
    struct DocValueTable
    {
        juce::String id, meaningHeader;
        bool everyValue = false;   // "value": every whole value of the range; "example value": some
        std::vector<DocValue> rows;
        int line = 0;
    };

    struct DocSwitch
    {
        juce::String id, atInBetween;   // what the button shows at 0.3: "lit" or "not lit"
        int line = 0;
    };

    struct ParameterDoc
    {
        std::vector<DocParameter> parameters;
        std::vector<DocValueTable> valueTables;
        std::vector<DocSwitch> switches;   // rows of "The switches" table
    };

    juce::StringArray cellsOf (const juce::String& line)
    {
        auto inner = line.trim().fromFirstOccurrenceOf ("|", false, false).upToLastOccurrenceOf ("|", false, false);
        juce::StringArray cells;
        cells.addTokens (inner, "|", {});
        cells.trim();
        return cells;
    }

    /** A cell that is one code span, without its backticks; any other cell as it is. */
    juce::String unquoted (const juce::String& cell)
    {
        if (cell.length() >= 2 && cell.startsWithChar ('`') && cell.endsWithChar ('`')
            && ! cell.substring (1, cell.length() - 1).containsChar ('`'))
            return cell.substring (1, cell.length() - 1);
        return cell;
    }

    std::optional<double> numberOf (const juce::String& text)
    {
        const auto t = text.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789.-") || ! juce::CharacterFunctions::isDigit (t.getLastCharacter()))
            return std::nullopt;
        return t.getDoubleValue();
    }

    /** "0 to 22" */
    std::optional<std::pair<double, double>> rangeOf (const juce::String& cell)
    {
        const auto low = numberOf (cell.upToFirstOccurrenceOf (" to ", false, false));
        const auto high = numberOf (cell.fromFirstOccurrenceOf (" to ", false, false));
        if (! cell.contains (" to ") || ! low || ! high)
            return std::nullopt;
        return std::make_pair (*low, *high);
    }

    /** The first code span of a heading: the parameter id it is about. */
    juce::String idOfHeading (const juce::String& line)
    {
        return line.fromFirstOccurrenceOf ("`", false, false).upToFirstOccurrenceOf ("`", false, false);
    }

    ParameterDoc readDoc (const juce::File& file, std::vector<juce::String>& faults)
    {
        ParameterDoc doc;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        juce::String headingId;
        enum class Table { none, parameters, values, switches } table = Table::none;

        for (int i = 0; i < lines.size(); ++i)
        {
            const auto& line = lines[i];
            const int lineNumber = i + 1;
            const auto where = docPath + ":" + juce::String (lineNumber) + ": ";

            if (line.startsWith ("#"))
            {
                headingId = idOfHeading (line);
                table = Table::none;
                continue;
            }

            if (! line.trimStart().startsWithChar ('|'))
            {
                table = Table::none;
                continue;
            }

            const auto cells = cellsOf (line);
            if (cells[0].startsWith ("---"))
                continue;

            if (table == Table::none)
            {
                if (cells == juce::StringArray { "id", "name in hosts", "range", "default", "values" })
                {
                    table = Table::parameters;
                }
                else if ((cells[0] == "value" || cells[0] == "example value") && cells[1] == "the window shows")
                {
                    table = Table::values;
                    doc.valueTables.push_back ({ headingId, cells[2], cells[0] == "value", {}, lineNumber });
                    if (headingId.isEmpty())
                        faults.push_back (where + "a table of values under a heading that names no parameter");
                }
                else if (cells == juce::StringArray { "parameter", "the button", "at 0.3" })
                {
                    table = Table::switches;
                }
                else
                {
                    table = Table::values;   // a table this test does not read: its rows are skipped
                    doc.valueTables.push_back ({});
                }
                continue;
            }

            if (table == Table::parameters)
            {
                const auto range = rangeOf (cells[2]);
                const auto defaultValue = numberOf (cells[3].upToFirstOccurrenceOf (" ", false, false));
                if (cells.size() != 5 || ! range || ! defaultValue)
                {
                    faults.push_back (where + "a parameter row that cannot be read: " + line);
                    continue;
                }
                doc.parameters.push_back ({ unquoted (cells[0]), unquoted (cells[1]), range->first, range->second,
                                            *defaultValue, lineNumber });
            }
            else if (table == Table::values && doc.valueTables.back().line != 0)
            {
                const auto value = numberOf (cells[0]);
                if (cells.size() != 3 || ! value)
                {
                    faults.push_back (where + "a value row that cannot be read: " + line);
                    continue;
                }
                doc.valueTables.back().rows.push_back ({ *value, unquoted (cells[1]), cells[2], lineNumber });
            }
            else if (table == Table::switches)
            {
                doc.switches.push_back ({ unquoted (cells[0]), cells[2], lineNumber });
            }
        }

        doc.valueTables.erase (std::remove_if (doc.valueTables.begin(), doc.valueTables.end(),
                                               [] (const DocValueTable& t) { return t.line == 0; }),
                               doc.valueTables.end());
        return doc;
    }

    /** The ids and names a row stands for: the 16 steps for a "<N>" row, else itself. */
    std::vector<std::pair<juce::String, juce::String>> expand (const juce::String& id, const juce::String& name)
    {
        if (! id.contains ("<N>"))
            return { { id, name } };

        std::vector<std::pair<juce::String, juce::String>> result;
        for (int step = 1; step <= numSteps; ++step)
            result.emplace_back (id.replace ("<N>", juce::String (step)),
                                 name.replace ("<NN>", juce::String (step).paddedLeft ('0', 2)));
        return result;
    }

    juce::File docFile()
    {
        return juce::File (KVZ_SOURCE_DIR).getChildFile (docPath);
    }

    template <typename Type>
    void collect (juce::Component& parent, std::vector<Type*>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* c = dynamic_cast<Type*> (child))
                found.push_back (c);
            collect (*child, found);
        }
    }

    template <typename Type>
    std::vector<Type*> all (juce::Component& root)
    {
        std::vector<Type*> found;
        collect (root, found);
        return found;
    }

    /** The window, opened on a processor, read as a musician reads it. */
    struct Window : kvz::editortest::EditorFixture
    {
        Window() { open(); }

        using Reader = std::function<juce::String()>;

        static juce::String shownOrNothing (const juce::String& text)   { return text.isEmpty() ? nothingShown : text; }
        static juce::String litOrNot (const juce::Button& b)            { return b.getToggleState() ? "lit" : "not lit"; }

        KvZENTRA_SeqRowSettingPanelUnit& settings()  { return *modePanel().seqSettingsPanel->settingUnits[0]; }
        KvZENTRA_MidiSettingPanel& midi()            { return *modePanel().midiSettingPanel; }

        KvZENTRA_GuiElement_Row1_StepBehaveUnit& step (int step1Based)
        {
            return *all<KvZENTRA_KnobUnitAndStepBehaveUnit> (*editor).at ((size_t) step1Based - 1)->stepBehaveUnit;
        }

        /** What the window shows for the parameter, in the doc's words; null for one it does not read. */
        Reader readerFor (const juce::String& id)
        {
            for (int i = 0; i < KvZENTRA_PanelMenu::numMenus; ++i)
                if (id == KvZENTRA_PanelMenu::parameterIdFor (i))
                    return [this, i] { return shownOrNothing (all<juce::ComboBox> (*all<KvZENTRA_PanelMenu> (*editor).at ((size_t) i)).at (0)->getText()); };

            if (id == "zentra_row1_root" || id == "zentra_row1_scale")
            {
                const int menu = id == "zentra_row1_root" ? KvZENTRA_SeqRowSettingPanelUnit::rootMenu
                                                          : KvZENTRA_SeqRowSettingPanelUnit::scaleMenu;
                return [this, menu] { return shownOrNothing (settings().settingMenus[menu]->getText()); };
            }

            auto knobText = [] (auto getValueText, juce::Slider& knob) -> Reader
            {
                return [getValueText, &knob] { return getValueText (knob.getName(), knob.getValue()); };
            };

            if (id == "zentra_row1_knobrange")  return knobText (&KvZENTRA_CLAF_FlatNormalKnob::getValueText, *settings().knobRangeKnob);
            if (id == "zentra_swing_amount")    return knobText (&KvZENTRA_CLAF_FlatNormalKnob::getValueText, *settings().swingAmountKnob);
            if (id == "zentra_midi_midich")     return knobText (&KvZENTRA_CLAF_FlatNormalKnob::getValueText, *midi().midiChannelKnob);
            if (id == "zentra_row1_goct")       return knobText (&KvZENTRA_CLAF_LfoDepthKnob::getValueText, *settings().globalOctaveKnob);
            if (id == "zentra_row1_tp")         return knobText (&KvZENTRA_CLAF_LfoDepthKnob::getValueText, *settings().transposeKnob);

            if (id == "zentra_swing_polarity")
            {
                // The switch draws + on its left half and - on its right, and its thumb covers the
                // one chosen; the look scales with the button, so any size tells which half.
                return [this]
                {
                    constexpr int width = 100, height = 20;
                    const auto thumb = KvZENTRA_CLAF_PolarityButton::getThumbBounds (width, height, settings().swingPolarityButton->getToggleState());
                    return juce::String (thumb.getCentreX() < width / 2 ? "+" : "-");
                };
            }

            if (id == "zentra_row1_seqdir")
            {
                return [this]
                {
                    juce::StringArray lit;
                    for (auto* b : all<juce::TextButton> (*all<KvZENTRA_SeqDirPanel> (*editor).at (0)))
                        if (b->getToggleState())
                            lit.add (b->getButtonText());
                    return lit.isEmpty() ? nothingShown : lit.joinIntoString (" and ");
                };
            }

            if (id == "zentra_midimute")         return [this] { return litOrNot (*main().muteButton); };
            if (id == "zentra_midichlock")       return [this] { return litOrNot (midi().channelLockButton); };
            if (id == "zentra_midi_miditransp")  return [this] { return litOrNot (*midi().midiTranspPanel->transposeOnOffButton); };

            if (id.startsWith ("zentra_row1_step"))
            {
                const auto rest = id.fromFirstOccurrenceOf ("zentra_row1_step", false, false);
                const int n = rest.getIntValue();
                const auto kind = rest.trimCharactersAtStart ("0123456789");

                if (kind == "oct")
                    return [this, n] { return litCell (*step (n).multiButtons[0]->octSlider); };

                const juce::StringArray boxes { "velo", "gate", "prob" };
                if (boxes.contains (kind))
                    return [this, n, box = boxes.indexOf (kind)] { return step (n).numbBoxes[box]->numbLabel->getText(); };

                if (kind == "tie" || kind == "mute")
                    return [this, n, button = kind == "tie" ? 0 : 1] { return litOrNot (*step (n).tieMuteButtons[button]); };
            }

            return {};
        }

        /** The octave cell the selector draws lit, read from its picture: "cell 1" to "cell 5". */
        static juce::String litCell (juce::Slider& slider)
        {
            // The middle of each cell of the 49 x 14 design, from the left.
            constexpr int cellCentres[] = { 4, 14, 23, 33, 43 };
            const auto picture = slider.createComponentSnapshot (slider.getLocalBounds());
            juce::StringArray lit;
            for (int i = 0; i < (int) std::size (cellCentres); ++i)
                if (picture.getPixelAt (cellCentres[i], picture.getHeight() / 2).getBrightness() > 0.5f)
                    lit.add ("cell " + juce::String (i + 1));
            return lit.isEmpty() ? nothingShown : lit.joinIntoString (" and ");
        }

        /** Sets the parameter as a host does, and waits until the window shows the text (or
            has had every chance to); returns what it shows then. */
        juce::String showFor (const juce::String& id, double value, const juce::String& expected)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 ((float) value));
            const auto reader = readerFor (id);
            waitForWindow ([&] { return reader() == expected; });
            return reader();
        }

        /** The pitch classes the scale keyboard lights. */
        juce::StringArray litKeys()
        {
            juce::StringArray names;
            for (int pc = 0; pc < ScaleTables::numPitchClasses; ++pc)
                if (settings().keyboardState.isNoteOnForChannels (0xffff, pc))
                    names.add (ScaleTables::pitchClassNames[(size_t) pc]);
            return names;
        }
    };

    class ParameterDocTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (docFile().existsAsFile()) << docFile().getFullPathName();
            doc = readDoc (docFile(), faults);
            for (auto& fault : faults)
                ADD_FAILURE() << fault;
        }

        const DocParameter* documented (const juce::String& id) const
        {
            for (auto& row : doc.parameters)
                for (auto& [rowId, name] : expand (row.id, row.name))
                    if (rowId == id)
                        return &row;
            return nullptr;
        }

        ParameterDoc doc;
        std::vector<juce::String> faults;
    };
}

TEST_F (ParameterDocTest, TheTableListsEveryParameterOnceWithItsNameRangeAndDefault)
{
    kvz::guitest::ProcessorFixture f;
    std::map<juce::String, int> timesListed;

    for (auto& row : doc.parameters)
    {
        for (auto& [id, name] : expand (row.id, row.name))
        {
            const auto where = docPath + ":" + juce::String (row.line) + " (" + id + ")";
            ++timesListed[id];

            auto* p = f.processor.valueTreeState->getParameter (id);
            if (p == nullptr)
            {
                ADD_FAILURE() << where << ": the plug-in has no parameter with this id";
                continue;
            }

            const auto& range = p->getNormalisableRange();
            EXPECT_EQ (p->getName (1024), name) << where;
            EXPECT_EQ ((double) range.start, row.low) << where;
            EXPECT_EQ ((double) range.end, row.high) << where;
            EXPECT_NEAR ((double) p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-6) << where;
        }
    }

    for (auto* p : f.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).paramID;
        EXPECT_EQ (timesListed[id], 1) << id << " is listed " << timesListed[id] << " times in " << docPath;
    }

    EXPECT_EQ (f.processor.getParameters().size(), 130);
}

TEST_F (ParameterDocTest, EveryListedValueShowsInTheWindowAsTheDocSays)
{
    Window window;
    int valuesChecked = 0;

    for (auto& table : doc.valueTables)
    {
        const auto* row = documented (table.id.replace ("<N>", "1"));
        ASSERT_NE (row, nullptr) << docPath << ":" << table.line << ": " << table.id << " is not in the table of parameters";

        if (table.everyValue)
        {
            std::vector<double> listed, whole;
            for (auto& value : table.rows)
                listed.push_back (value.value);
            for (auto v = row->low; v <= row->high; v += 1.0)
                whole.push_back (v);
            EXPECT_EQ (listed, whole) << docPath << ":" << table.line << ": " << table.id << " lists each whole value in its range once, in order";
        }

        for (auto& [id, name] : expand (table.id, row->name))
        {
            ASSERT_TRUE (window.readerFor (id)) << "the test does not read " << id << " in the window";

            for (auto& value : table.rows)
            {
                EXPECT_EQ (window.showFor (id, value.value, value.shown), value.shown)
                    << docPath << ":" << value.line << ": " << id << " = " << value.value;
                ++valuesChecked;
            }
        }
    }

    // Every setting of whole values has its list.
    for (auto& row : doc.parameters)
    {
        if (row.high <= 1.0)
            continue;

        const bool listed = std::any_of (doc.valueTables.begin(), doc.valueTables.end(),
                                         [&] (const DocValueTable& t) { return t.id == row.id && t.everyValue; });
        EXPECT_TRUE (listed) << docPath << ":" << row.line << ": " << row.id << " has no list of its values";
    }

    EXPECT_GT (valuesChecked, 100);
}

TEST_F (ParameterDocTest, TheScaleListNamesTheKeysTheWindowLightsOnC)
{
    Window window;
    auto scales = std::find_if (doc.valueTables.begin(), doc.valueTables.end(),
                                [] (const DocValueTable& t) { return t.id == "zentra_row1_scale"; });
    ASSERT_NE (scales, doc.valueTables.end());
    ASSERT_EQ (scales->meaningHeader, "notes on C");
    ASSERT_EQ (scales->rows.size(), (size_t) ScaleTables::numScales);

    window.showFor ("zentra_row1_root", 0.0, "C");

    for (auto& scale : scales->rows)
    {
        juce::StringArray notes;
        notes.addTokens (scale.meaning, " ", {});
        notes.removeEmptyStrings();
        const auto expected = notes.joinIntoString (" ");

        window.showFor ("zentra_row1_scale", scale.value, scale.shown);
        waitForWindow ([&] { return window.litKeys().joinIntoString (" ") == expected; });
        EXPECT_EQ (window.litKeys().joinIntoString (" "), expected) << docPath << ":" << scale.line << ": " << scale.shown;
    }
}

// 0.3 stands for the values between off and on.
TEST_F (ParameterDocTest, EverySwitchLightsAtOneNotAtZeroAndAtAValueBetweenAsTheDocSays)
{
    Window window;
    ASSERT_FALSE (doc.switches.empty());

    for (auto& [pattern, atInBetween, line] : doc.switches)
    {
        const auto* row = documented (pattern.replace ("<N>", "1"));
        ASSERT_NE (row, nullptr) << docPath << ":" << line << ": " << pattern << " is not in the table of parameters";
        EXPECT_EQ (row->high, 1.0) << docPath << ":" << line;

        for (auto& [id, name] : expand (pattern, row->name))
        {
            ASSERT_TRUE (window.readerFor (id)) << "the test does not read " << id << " in the window";
            EXPECT_EQ (window.showFor (id, 1.0, "lit"), "lit") << docPath << ":" << line << ": " << id;
            EXPECT_EQ (window.showFor (id, 0.0, "not lit"), "not lit") << docPath << ":" << line << ": " << id;
            EXPECT_EQ (window.showFor (id, 0.3, atInBetween), atInBetween) << docPath << ":" << line << ": " << id << " = 0.3";
        }
    }
}
