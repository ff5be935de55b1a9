/*
 * Turns a message's pictures, nick, format and font into separately allocated gloox elements. The
 * list holds only the top-level ones; children belong to their parents.
 */
#include "kwchatelements.h"

#include <gloox/gloox.h>
#include <gloox/tag.h>

namespace {

// Gives the font attributes words: bold goes out as "true", not "1".
const char *flag(bool on)
{
    return on ? "true" : "false";
}

} // namespace

namespace kw {

std::list<gloox::Tag *> chatMessageElements(const ZKMessage &msg, const std::string &nick)
{
    std::list<gloox::Tag *> tags;
    for (const auto &picture : msg.filenames) {
        // A picture left out on receipt has the name "." and no data, so passing such a message on
        // sends no element for it.
        if (picture.first.empty() || picture.second.empty())
            continue;
        auto *element = new gloox::Tag("MessagePicture");
        // Constructing a tag with a parent attaches it there, and the parent deletes it.
        new gloox::Tag(element, "FileName", picture.first);
        new gloox::Tag(element, "data", picture.second);
        tags.push_back(element);
    }
    auto *nickTag = new gloox::Tag("nick", nick);
    nickTag->setXmlns(gloox::XMLNS_NICKNAME);
    tags.push_back(nickTag);
    tags.push_back(new gloox::Tag("format", msg.msgformat));
    auto *font = new gloox::Tag("font");
    font->addAttribute("family", msg.font.family().toStdString());
    font->addAttribute("size", std::to_string(msg.font.pointSize()));
    font->addAttribute("italic", flag(msg.font.italic()));
    font->addAttribute("bold", flag(msg.font.bold()));
    font->addAttribute("underline", flag(msg.font.underline()));
    font->addAttribute("color", msg.color);
    tags.push_back(font);
    return tags;
}

} // namespace kw
