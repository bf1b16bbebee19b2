#include "KvStateCodec.h"
#include "KvXmlFile.h"
#include "KvXmlWriter.h"
#include <cstring>
#include <locale>
#include <sstream>

juce::String KvStateCodec::formatNumber (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out.precision (20);
    out << value;
    return juce::String (out.str());
}

void KvStateCodec::writeBlock (const juce::XmlElement& element, juce::MemoryBlock& block)
{
    // JUCE 7's copyXmlToBinary would add an XML declaration, which older readers of the block never saw.
    // The text is written straight into the block, after a header whose length is filled in last.
    block.setSize (blockHeaderBytes);
    KvXmlWriter::Options options;
    options.layout = KvXmlWriter::Layout::singleLine;
    options.withDeclaration = false;
    size_t textBytes = 0;
    {
        juce::MemoryOutputStream out (block, true);
        textBytes = KvXmlWriter::write (element, out, options).bytesWritten;
        out.writeByte (0);
    }

    auto* bytes = static_cast<char*> (block.getData());
    const auto magic = juce::ByteOrder::swapIfBigEndian (blockMagic);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) textBytes);
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
}

std::unique_ptr<juce::XmlElement> KvStateCodec::readBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < (int) minBlockBytes)
        return {};

    auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blockMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // A length past the end is cut to the data.
    const auto available = (size_t) sizeInBytes - blockHeaderBytes;
    return KvXmlFile::parseBytes (bytes + blockHeaderBytes, juce::jmin ((size_t) length, available));
}
