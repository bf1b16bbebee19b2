// Drawing a preset name in the top bar's look, as every paint of the window does: Latin names
// that the embedded face has whole, names with Japanese characters that a system face draws, and
// one far longer than any label shows. The first iteration of each learns what the faces cover;
// the mean is what every later paint costs. Beside it: cutting the name into runs of one face
// (what finding the missing glyphs costs), and JUCE alone drawing the same name in the embedded
// face (boxes for the Japanese), the floor.

#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"
#include "lookandfeel/KvCLAF_PresetNameLabel.h"
#include "lookandfeel/KvFallbackText.h"
#include <benchmark/benchmark.h>

namespace
{
    constexpr int labelWidth = 202, labelHeight = 23;
    constexpr int longNameLength = 10000;

    juce::String utf8 (const char* text)   { return juce::String (juce::CharPointer_UTF8 (text)); }

    juce::String nameOfLength (const juce::String& pattern, int length)
    {
        juce::String name;
        while (name.length() < length)
            name << pattern;
        return name.substring (0, length);
    }

    juce::String nameFor (int kind)
    {
        const auto latin = juce::String ("Bass Line Pad 16");
        const auto japanese = utf8 ("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x97\xe3\x83\xaa"
                                    "\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88\xe5\x90\x8d");   // Café 日本語のプリセット名

        switch (kind)
        {
            case 0:  return latin;
            case 1:  return nameOfLength (japanese, latin.length());
            default: return nameOfLength (japanese + " ", longNameLength);
        }
    }

    /** The editor's default look (every font name resolves to an embedded face) and the label. */
    struct TopBar
    {
        explicit TopBar (const juce::String& name)
            : label ("preset", name)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
            defaultLook.setDefaultSansSerifTypefaceName ("Robot Bold");
            label.setJustificationType (juce::Justification::centred);
            label.setLookAndFeel (&look);
            label.setSize (labelWidth, labelHeight);
        }

        ~TopBar()
        {
            label.setLookAndFeel (nullptr);
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        KVZENTRA_CustomLookAndFeel defaultLook;
        KvCLAF_PresetNameLabel look;
        juce::Label label;
    };

    const char* describe (int kind)
    {
        return kind == 0 ? "16 Latin characters"
             : kind == 1 ? "16 characters, 11 of them Japanese"
                         : "10,000 characters, 2 in 3 of them Japanese";
    }

    juce::Font labelFont()   { return juce::Font ("Robot Bold", 0.8f * labelHeight, juce::Font::bold); }

    void paintPresetName (benchmark::State& state)
    {
        TopBar bar (nameFor ((int) state.range (0)));
        juce::Image image (juce::Image::ARGB, labelWidth, labelHeight, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            bar.label.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (labelWidth / 2, labelHeight / 2));
        }

        state.SetLabel (describe ((int) state.range (0)));
    }

    void splitPresetName (benchmark::State& state)
    {
        TopBar bar (nameFor ((int) state.range (0)));
        const auto font = labelFont();

        for (auto _ : state)
            benchmark::DoNotOptimize (KvFallbackText::splitIntoRuns (font, bar.label.getText()));

        state.SetLabel (describe ((int) state.range (0)));
    }

    void paintPresetNameJuceAlone (benchmark::State& state)
    {
        TopBar bar (nameFor ((int) state.range (0)));
        juce::Image image (juce::Image::ARGB, labelWidth, labelHeight, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.setFont (labelFont());
            g.drawFittedText (bar.label.getText(), bar.label.getLocalBounds(), juce::Justification::centred, 1, 0.5f);
            benchmark::DoNotOptimize (image.getPixelAt (labelWidth / 2, labelHeight / 2));
        }

        state.SetLabel (describe ((int) state.range (0)));
    }
}

BENCHMARK (paintPresetName)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (splitPresetName)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintPresetNameJuceAlone)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
