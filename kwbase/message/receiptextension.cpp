/*
 * Matches "request" elements by an XPath filter and wraps them in extensions that borrow the
 * parsed element; tag() does not consult that element and builds a fresh one.
 */
#include "receiptextension.h"

namespace {
const std::string ReceiptNamespace = "jabber:lorvareceipt";
const std::string ReceiptFilter = "/message/request[@xmlns='" + ReceiptNamespace + "']";
} // namespace

ReceiptExtension::ReceiptExtension(const gloox::Tag *tag)
    : gloox::StanzaExtension(ExtensionType)
    , element(tag)
{
}

const std::string &ReceiptExtension::filterString() const
{
    return ReceiptFilter;
}

gloox::StanzaExtension *ReceiptExtension::newInstance(const gloox::Tag *tag) const
{
    return new ReceiptExtension(tag);
}

gloox::Tag *ReceiptExtension::tag() const
{
    gloox::Tag *t = new gloox::Tag("request");
    t->setXmlns(ReceiptNamespace);
    return t;
}

gloox::StanzaExtension *ReceiptExtension::clone() const
{
    // The copy points at the same element, which neither object owns.
    return new ReceiptExtension(element);
}
