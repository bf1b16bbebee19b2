/*
 * Builds a strip of seven columns, each a caption letter above an "R" button and a "C" button. The
 * panel copies captions and ID prefixes from a table, creates one column per entry and spaces the
 * columns left to right. Each column creates its two buttons, gives them IDs made from its prefix
 * and hands them the shared button listener. None of these buttons is bound to a parameter; each
 * carries its own component ID.
 */
#include "KvZENTRA_Row1_RndRstPanel.h"
#include "KvLayoutFractions.h"

using KvLayoutFractions::rounded;

namespace
{
    struct ColumnKind
    {
        const char* caption;
        const char* idPrefix;
    };

    // Table order is column order, left to right. The caption is drawn at the top of its column,
    // and the prefix starts both of that column's button IDs.
    const ColumnKind columnKinds[KvZENTRA_Row1_RndRstPanel::numColumns] =
    {
        { "N", "seqmode2_rndrstrow_note_" },
        { "O", "seqmode2_rndrstrow_oct_" },
        { "V", "seqmode2_rndrstrow_velo_" },
        { "G", "seqmode2_rndrstrow_gate_" },
        { "P", "seqmode2_rndrstrow_prob_" },
        { "T", "seqmode2_rndrstrow_tie_" },
        { "M", "seqmode2_rndrstrow_mute_" },
    };

    struct ColumnButton
    {
        const char* text;
        const char* idSuffix;
    };

    // Index 0 is the "R" button and index 1 the "C" button; resized relies on that order.
    const ColumnButton columnButtonKinds[] = { { "R", "rnd" }, { "C", "rst" } };

    // Strip
    constexpr float stripGap = 0.014f, stripColumnWidth = 0.125f, stripColumnHeight = 0.9f, stripTop = 0.05f;
    // Colour of the 1-pixel line drawn along the strip's top edge.
    constexpr juce::uint32 stripTopLineColour = 0xff363636;

    // Column
    constexpr int buttonInset = 1;
    // Fractions of the column's height.
    constexpr float buttonTop = 0.35f, buttonHeight = 0.28f, buttonGap = 0.06f;
    constexpr int captionInset = 2;
    constexpr float captionFontFraction = 0.2f, captionHeight = 0.25f, captionMinimumHorizontalScale = 0.5f;
    constexpr juce::uint32 captionColour = 0xff383838;
}

//==============================================================================
KvZENTRA_RowControlPanel_RndRstButton::KvZENTRA_RowControlPanel_RndRstButton (const juce::String& caption,
                                                                              const juce::String& idPrefix,
                                                                              juce::Button::Listener* buttonListener)
    : columnCaption (caption)
{
    for (const auto& kind : columnButtonKinds)
    {
        // The OwnedArray takes ownership of the new button and deletes it on clear.
        auto* button = columnButtons.add (new juce::TextButton ("RndRst Button"));
        button->setLookAndFeel (&panelRndRstButtonLaf);
        // A null listener leaves the buttons without one.
        if (buttonListener != nullptr)
            button->addListener (buttonListener);
        button->setButtonText (kind.text);
        // IDs join prefix and suffix, e.g. the "V" column's buttons get
        // "seqmode2_rndrstrow_velo_rnd" and "seqmode2_rndrstrow_velo_rst".
        button->setComponentID (idPrefix + kind.idSuffix);
        addAndMakeVisible (button);
    }

    setOpaque (true);
}

KvZENTRA_RowControlPanel_RndRstButton::~KvZENTRA_RowControlPanel_RndRstButton()
{
    columnButtons.clear();
}

void KvZENTRA_RowControlPanel_RndRstButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (panelBackgroundColour);
    g.setFont (KvZENTRA_CLAF_Common::makeFont ("Robot Bold", (float) h * captionFontFraction));
    g.setColour (juce::Colour (captionColour));
    // The caption fills the column's top band, inset two pixels on each side with a width clamped
    // at zero, on one line centred at its bottom, above the buttons.
    g.drawFittedText (columnCaption, captionInset, 0, juce::jmax (0, w - 2 * captionInset), rounded (captionHeight, h),
                      juce::Justification::centredBottom, 1, captionMinimumHorizontalScale);
}

void KvZENTRA_RowControlPanel_RndRstButton::resized()
{
    const auto h = getHeight();
    // Both buttons share one height and width bw, the column width less one pixel on each side,
    // clamped at zero.
    const auto bw = juce::jmax (0, getWidth() - 2 * buttonInset);
    const auto bh = rounded (buttonHeight, h);

    auto* randomise = columnButtons[0];
    auto* clear = columnButtons[1];
    randomise->setBounds (buttonInset, rounded (buttonTop, h), bw, bh);
    // The clear button is placed from the randomise button's bottom, so the randomise bounds must
    // be set first.
    clear->setBounds (buttonInset, randomise->getBottom() + rounded (buttonGap, h), bw, bh);
}

//==============================================================================
KvZENTRA_Row1_RndRstPanel::KvZENTRA_Row1_RndRstPanel (juce::Button::Listener* buttonListener)
{
    // Captions and prefixes are copied out of the table so that each column can be handed them by
    // index.
    for (const auto& kind : columnKinds)
    {
        columnCaptions.add (kind.caption);
        columnIdPrefixes.add (kind.idPrefix);
    }

    for (int j = 0; j < numColumns; ++j)
        addAndMakeVisible (rndRstColumns.add (new KvZENTRA_RowControlPanel_RndRstButton (columnCaptions[j], columnIdPrefixes[j],
                                                                                          buttonListener)));

    setOpaque (true);
}

KvZENTRA_Row1_RndRstPanel::~KvZENTRA_Row1_RndRstPanel()
{
    // clear deletes the columns before the base class is destroyed.
    rndRstColumns.clear();
}

void KvZENTRA_Row1_RndRstPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackgroundColour);
    g.setColour (juce::Colour (stripTopLineColour));
    g.fillRect (0, 0, getWidth(), 1);
}

void KvZENTRA_Row1_RndRstPanel::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Gap and column width are both fractions of w; the first column starts one gap in, so as
    // fractions the seventh ends at 7 × (0.014 + 0.125) = 0.973 of w, before rounding.
    const auto gap = rounded (stripGap, w);
    const auto cw = rounded (stripColumnWidth, w);
    const auto ch = rounded (stripColumnHeight, h);
    // All columns share one top and one height.
    const auto y = rounded (stripTop, h);

    auto x = gap;

    for (auto* column : rndRstColumns)
    {
        column->setBounds (x, y, cw, ch);
        x += cw + gap;
    }
}
