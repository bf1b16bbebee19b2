#include "KvSharedDefaultLook.h"
#include "lookandfeel/KvColourSettings.h"

namespace
{
    const KvColourSetting defaultLookColours[] = {
        { juce::Slider::rotarySliderOutlineColourId, 0xffaaaaaa },
        { juce::Slider::rotarySliderFillColourId, 0xff51a7f9 },
        { juce::AlertWindow::outlineColourId, 0xff303030 },
        { juce::AlertWindow::textColourId, 0xffdddddd },
        { juce::AlertWindow::backgroundColourId, 0xff595959 },
        { juce::TextButton::buttonColourId, 0xffcccccc },
        { juce::TextButton::buttonOnColourId, 0xff323232 },
        { juce::TextButton::textColourOffId, 0xff383838 },
        { juce::Label::textColourId, 0xeeffffff },
    };
}

KvSharedDefaultLook::KvSharedDefaultLook()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // A change of name empties JUCE's typeface cache, so every font is looked up again through us.
    look.setDefaultSansSerifTypefaceName (defaultTypefaceName);

    applyColourSettings (look, defaultLookColours);
}

KvSharedDefaultLook::~KvSharedDefaultLook()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // The cached typefaces came from this look; the look now in force makes its own.
    juce::Typeface::clearTypefaceCache();
}
