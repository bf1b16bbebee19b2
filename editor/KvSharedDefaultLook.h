#pragma once

#include "lookandfeel/KVZENTRA_CustomLookAndFeel.h"

/**
    The window's default look, one for every open window of the process.

    Held through juce::SharedResourcePointer: the first window's pointer builds it and installs
    it as the process default (so fonts resolve to the embedded typefaces); the last window's
    pointer uninstalls it before it goes. A window closing while another is open therefore
    leaves that window its look, and no look is destroyed while it is still the default.
*/
class KvSharedDefaultLook
{
public:
    KvSharedDefaultLook();
    ~KvSharedDefaultLook();

    KVZENTRA_CustomLookAndFeel look;

    static constexpr const char* defaultTypefaceName = "Robot Bold";

private:
    JUCE_DECLARE_NON_COPYABLE (KvSharedDefaultLook)
};
