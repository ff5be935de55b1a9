/*
 * Converts the card between a vcard-temp element and a set of strings. One table of names and
 * member pointers drives reading, writing and comparing, so the three cannot disagree about the
 * fields. gloox calls newInstance on a registered prototype for stanzas that match filterString,
 * and tag() when a stanza is sent.
 */
#include "zkvcard.h"

#include "kwglobal.h"

namespace {
const char *const VCardNs = "vcard-temp";

// The fields in the order the element carries them.
struct Field
{
    const char *name;
    std::string zkVCard::*member;
};

// A field left out here would be neither read, sent nor compared, though copying would still carry
// it.
const Field Fields[] = {
    {"uid", &zkVCard::uid},
    {"authphone", &zkVCard::authphone},
    {"birthday", &zkVCard::birthday},
    {"sex", &zkVCard::sex},
    {"zip_code", &zkVCard::zip_code},
    {"avatar", &zkVCard::avatar},
    {"country", &zkVCard::country},
    {"city", &zkVCard::city},
    {"nick_name", &zkVCard::nick_name},
    {"username", &zkVCard::username},
    {"address", &zkVCard::address},
    {"province", &zkVCard::province},
    {"authemail", &zkVCard::authemail},
    {"signature", &zkVCard::signature},
    {"service_photo", &zkVCard::service_photo},
    {"level_name", &zkVCard::level_name},
    {"service_con", &zkVCard::service_con},
    {"wx_dimensional", &zkVCard::wx_dimensional},
    {"wx_code", &zkVCard::wx_code},
    {"service_no", &zkVCard::service_no},
    {"token", &zkVCard::token},
    {"push_message_num", &zkVCard::push_message_num},
};
} // namespace

// An empty card is valid, and its tag is a bare vCard element.
zkVCard::zkVCard()
    : gloox::StanzaExtension(ExtensionType)
{
    m_valid = true;
}

zkVCard::zkVCard(const gloox::Tag *tag)
    : gloox::StanzaExtension(ExtensionType)
{
    // Stays false for a foreign element, and tag() then writes no fields.
    m_valid = false;
    if (!tag || tag->name() != "vCard" || tag->xmlns() != VCardNs)
        return;
    m_valid = true;
    for (const Field &f : Fields)
        checkField(tag, f.name, this->*f.member);
}

zkVCard::zkVCard(const zkVCard &other) = default;
zkVCard &zkVCard::operator=(const zkVCard &other) = default;
zkVCard::~zkVCard() = default;

const std::string &zkVCard::filterString() const
{
    static const std::string filter = std::string("/iq/vCard[@xmlns='") + VCardNs + "']";
    return filter;
}

gloox::StanzaExtension *zkVCard::newInstance(const gloox::Tag *tag) const
{
    return new zkVCard(tag);
}

gloox::Tag *zkVCard::tag() const
{
    // The caller owns the returned tag.
    auto *t = new gloox::Tag("vCard");
    t->setXmlns(VCardNs);
    if (!m_valid)
        return t;
    for (const Field &f : Fields)
        insertField(t, f.name, this->*f.member);
    return t;
}

bool zkVCard::sameFields(const zkVCard &other) const
{
    if (m_valid != other.m_valid)
        return false;
    for (const Field &f : Fields) {
        if (this->*f.member != other.*f.member)
            return false;
    }
    return true;
}

gloox::StanzaExtension *zkVCard::clone() const
{
    return new zkVCard(*this);
}

void zkVCard::insertField(gloox::Tag *parent, const char *name, const std::string &value)
{
    if (!name || value.empty())
        return;
    // The new tag hooks itself to the parent, which owns and deletes it.
    new gloox::Tag(parent, name, value);
}

void zkVCard::checkField(const gloox::Tag *tag, const char *name, std::string &out)
{
    if (!name)
        return;
    // An absent child leaves the string as it was, which is empty during construction; a present
    // one is cut to the peer text limit.
    if (const gloox::Tag *child = tag->findChild(name))
        out = kw::boundedPeerText(child->cdata());
}
