/*
 * Declares the card as a gloox stanza extension, so it travels inside an IQ and is found there by
 * its type number. The fields are plain public strings, where empty means not given; the inherited
 * m_valid flag tells a parsed card from a foreign element.
 */
#pragma once

#include <string>

#include <QMetaType>

#include <gloox/stanzaextension.h>
#include <gloox/tag.h>

// A user's card: the platform's 22 flat fields inside a vcard-temp element.
class zkVCard : public gloox::StanzaExtension
{
public:
    // Must differ from the number of every other extension registered on the same client.
    static constexpr int ExtensionType = 80;

    zkVCard();
    explicit zkVCard(const gloox::Tag *tag);
    zkVCard(const zkVCard &other);
    zkVCard &operator=(const zkVCard &other);
    ~zkVCard() override;

    const std::string &filterString() const override;
    gloox::StanzaExtension *newInstance(const gloox::Tag *tag) const override;
    gloox::Tag *tag() const override;
    gloox::StanzaExtension *clone() const override;

    bool isValid() const { return m_valid; }
    // The same validity and the same text in every field.
    bool sameFields(const zkVCard &other) const;

    std::string uid;
    std::string authphone;
    // Seconds since 1970 as decimal text, as ZKCardBirth reads it.
    std::string birthday;
    std::string sex;
    std::string zip_code;
    std::string avatar;
    std::string country;
    std::string city;
    std::string nick_name;
    // The unescaped name; the friend store escapes it to form a key.
    std::string username;
    std::string address;
    std::string province;
    std::string authemail;
    std::string signature;
    std::string service_photo;
    std::string level_name;
    std::string service_con;
    std::string wx_dimensional;
    std::string wx_code;
    std::string service_no;
    std::string token;
    std::string push_message_num;

private:
    static void insertField(gloox::Tag *parent, const char *name, const std::string &value);
    static void checkField(const gloox::Tag *tag, const char *name, std::string &out);
};

Q_DECLARE_METATYPE(zkVCard)
