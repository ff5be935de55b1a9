#pragma once

#include <string>

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "kwmessagepictures.h"

class QTextDocument;

// What one send takes from a chat input box: the body text (placeholders
// "{图片}" and "{表情}"), the format text (U+FFFC for a picture, "{name}" for
// an emoticon) and the pictures. Images are found by walking the document's
// image fragments, never by reading its HTML, and only files the chat
// pictures rule allows (kw::isChatPicture) are read, so text that merely
// looks like markup stays text and no other file can go out.
class ZKOutgoingMessage
{
public:
    enum Status {
        Empty,    // nothing typed: nothing is sent
        Ready,
        TooLarge, // the pictures, one or all together, exceed the limit
        TooManyPictures, // more pictures than one message may carry
    };

    Status status = Empty;
    QString body;
    QString format;
    // Every picture of the input in order, read or not (empty for an image
    // that names no local file), as the message view shows them.
    QStringList picturePaths;
    // (file name without folder, Base64 bytes) for each picture that could be read.
    QList<QPair<std::string, std::string>> pictures;
    // Bytes of the pictures, counted before anything is read.
    qint64 pictureBytes = 0;

    // `emotions`: emoticon name -> file, as the message view lists them.
    // Pictures whose files add up to more than `maxPictureBytes` (or one
    // larger than that) make the message TooLarge, more than `maxPictures`
    // pictures TooManyPictures; then nothing is read.
    static ZKOutgoingMessage compose(const QTextDocument *document, const QMap<QString, QString> &emotions,
                                     qint64 maxPictureBytes, int maxPictures = kw::MaxPicturesPerMessage);
    // compose without reading the pictures: texts, paths and the size and
    // count checks only, quick enough for the GUI thread.
    static ZKOutgoingMessage scan(const QTextDocument *document, const QMap<QString, QString> &emotions,
                                  qint64 maxPictureBytes, int maxPictures = kw::MaxPicturesPerMessage);
    // Reads and encodes the pictures of a scanned message (any thread). A
    // file that grew past the limit since the scan makes it TooLarge.
    void readPictures(qint64 maxPictureBytes);
    // Whether the message names any picture file to read.
    bool hasPictureFiles() const;
};
