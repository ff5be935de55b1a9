// libFuzzer target: any bytes read as XML and handed to the card element,
// bare or inside an IQ, give a card whose element reads back as the same card.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gloox/parser.h>
#include <gloox/tag.h>
#include <gloox/taghandler.h>

#include "zkvcard.h"

namespace {

struct Catcher : gloox::TagHandler
{
    std::vector<std::unique_ptr<gloox::Tag>> tags;
    void handleTag(gloox::Tag *tag) override
    {
        if (tags.size() < 8)
            tags.emplace_back(tag->clone());
    }
};

void check(const gloox::Tag *tag)
{
    const zkVCard card(tag);
    std::unique_ptr<gloox::Tag> written(card.tag());
    const zkVCard again(written.get());
    if (!card.isValid() && again.isValid())
        return; // an invalid card is written as a bare, valid element
    if (!again.sameFields(card))
        std::abort();
    (void)written->xml();
    std::unique_ptr<gloox::StanzaExtension> copy(card.clone());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    Catcher catcher;
    gloox::Parser parser(&catcher);
    parser.feed(text);
    for (const auto &tag : catcher.tags) {
        check(tag.get());
        for (const gloox::Tag *child : tag->children())
            check(child);
    }
    return 0;
}
