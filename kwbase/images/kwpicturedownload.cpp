#include "kwpicturedownload.h"

#include <atomic>
#include <functional>
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "lvatomicfile.h"
#include "lvhttpget.h"
#include "lvmemory.h"
#include "lvweb.h"

namespace kw {

namespace {
std::atomic<int> g_testTimeout{0};
}

void setPictureTimeoutForTesting(int ms)
{
    g_testTimeout = ms;
}

int pictureTransferTimeout()
{
    const int t = g_testTimeout;
    return t > 0 ? t : PictureTransferTimeoutMs;
}

bool isWebAddress(const QUrl &url)
{
    return lv::isWebAddress(url);
}

QNetworkRequest pictureRequest(const QUrl &url)
{
    return lv::BoundedGet::request(url, pictureTransferTimeout());
}

namespace {

std::atomic<qint64> g_budgetForTesting{0};
std::atomic<qint64> g_held{0};
std::atomic<qint64> g_peak{0};

std::atomic<qint64> g_givenBackSinceTrim{0};
// Once this much was given back and nothing is held any more, the freed
// pages go back to the system: the network thread's pieces were allocated in
// an arena of its own, which the C library keeps whole otherwise.
constexpr qint64 TrimAfterBytes = 8 * 1024 * 1024;
constexpr int TrimDelayMs = 1000;
std::function<void()> g_trimHook;
// Set when the manager goes with the application: its replies go then too.
bool g_managerGone = false;

void returnMemorySoon()
{
    // GUI thread: one trim after the last of a burst.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(TrimDelayMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            // A download begun meanwhile holds pages this trim misses: what
            // was given back counts on, and its end brings another.
            if (g_held.load() == 0)
                g_givenBackSinceTrim = 0;
            lv::returnFreedMemory();
            if (g_trimHook)
                g_trimHook();
        });
    }
    timer->start();
}

void returnMemoryIfDue()
{
    if (g_managerGone || !QCoreApplication::instance())
        return;
    if (g_givenBackSinceTrim.load() >= TrimAfterBytes && g_held.load() == 0)
        returnMemorySoon();
}

void giveBackBytes(qint64 n)
{
    if (n <= 0)
        return;
    const qint64 left = (g_held -= n);
    if (g_givenBackSinceTrim.fetch_add(n) + n < TrimAfterBytes || left != 0)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &returnMemoryIfDue, Qt::QueuedConnection);
}

// Bytes charged to the budget; given back when the last owner lets go, on
// whatever thread that is (a decode worker may hold the last copy).
struct Charge
{
    std::atomic<qint64> bytes{0};
    ~Charge() { giveBackBytes(bytes.load()); }
};

bool takeBytes(Charge &charge, qint64 n)
{
    const qint64 budget = downloadBudget();
    qint64 held = g_held.load();
    do {
        if (held + n > budget)
            return false;
    } while (!g_held.compare_exchange_weak(held, held + n));
    charge.bytes += n;
    qint64 peak = g_peak.load();
    while (held + n > peak && !g_peak.compare_exchange_weak(peak, held + n)) {
    }
    return true;
}

// The one manager. Made and deleted in the GUI thread: no lock.
QPointer<QNetworkAccessManager> g_manager;

void deletePictureManager()
{
    g_managerGone = true;
    // It takes its replies along and waits for its thread to end.
    delete g_manager.data();
}

// The body of a picture download as it arrives, kept beside its reply, in
// the pieces it came in: a piece is charged exactly for its bytes, where one
// growing array would hold up to twice what it was charged for.
class InFlightBody : public QObject
{
public:
    explicit InFlightBody(QNetworkReply *reply)
        : QObject(reply)
        , m_reply(reply)
        , m_charge(std::make_shared<Charge>())
    {
        all().append(this);
    }
    ~InFlightBody() override
    {
        all().removeOne(this);
        // The reply goes with it, and with the reply what the network thread
        // kept for it.
        returnMemoryIfDue();
    }

    static QList<InFlightBody *> &all()
    {
        static QList<InFlightBody *> bodies;
        return bodies;
    }

    qint64 size() const { return m_size; }

    // Keeps the next piece; cuts this download, or one holding more, when
    // the budget would be passed. False when this one was cut.
    bool receive(QByteArray piece)
    {
        // Cut already, by the owner of a download this one cut.
        if (m_reply->error() != QNetworkReply::NoError)
            return false;
        while (!takeBytes(*m_charge, piece.size())) {
            InFlightBody *largest = nullptr;
            for (InFlightBody *other : all()) {
                if (other != this && other->m_reply->isRunning() && (!largest || other->m_size > largest->m_size))
                    largest = other;
            }
            if (!largest || largest->m_size <= m_size + piece.size()) {
                cut();
                return false;
            }
            // Its owner hears of it at once and may, in turn, drop this one.
            largest->cut();
            if (m_reply->error() != QNetworkReply::NoError) {
                release();
                return false;
            }
        }
        m_size += piece.size();
        m_pieces.append(std::move(piece));
        return true;
    }

    // Gives back what this download held; the reply finishes with an error.
    void cut()
    {
        release();
        if (m_reply->isRunning())
            m_reply->abort();
    }

    void release()
    {
        m_pieces.clear();
        m_size = 0;
        // Whatever is not handed on with the bytes is given back now.
        m_charge = std::make_shared<Charge>();
    }

    PictureBody take()
    {
        PictureBody out;
        out.bytes.reserve(m_size);
        // Each piece goes as it is copied: the body never stands twice.
        while (!m_pieces.isEmpty())
            out.bytes += m_pieces.takeFirst();
        m_size = 0;
        out.charge = std::move(m_charge);
        m_charge = std::make_shared<Charge>();
        return out;
    }

private:
    QNetworkReply *m_reply;
    QList<QByteArray> m_pieces;
    qint64 m_size = 0;
    std::shared_ptr<Charge> m_charge;
};

InFlightBody *bodyOf(QNetworkReply *reply)
{
    for (QObject *child : reply->children()) {
        if (auto *body = dynamic_cast<InFlightBody *>(child))
            return body;
    }
    return nullptr;
}

// How far the network thread may read ahead of us.
constexpr qint64 PictureReadStepBytes = 256 * 1024;

} // namespace

void setDownloadBudgetForTesting(qint64 bytes)
{
    g_budgetForTesting = bytes;
}

qint64 downloadBudget()
{
    const qint64 b = g_budgetForTesting;
    return b > 0 ? b : MaxDownloadBytesInFlight;
}

qint64 downloadBytesHeld()
{
    return g_held;
}

qint64 downloadBytesPeak()
{
    return g_peak;
}

void resetDownloadPeakForTesting()
{
    g_peak = g_held.load();
}

void setMemoryReturnHookForTesting(std::function<void()> hook)
{
    g_trimHook = std::move(hook);
}

QNetworkAccessManager *pictureManager()
{
    if (!g_manager && !g_managerGone && QCoreApplication::instance()) {
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(deletePictureManager);
    }
    return g_manager;
}

QNetworkReply *getPicture(const QUrl &url)
{
    QNetworkAccessManager *manager = pictureManager();
    if (!manager)
        return nullptr;
    QNetworkReply *reply =
        lv::BoundedGet::start(manager, pictureRequest(url), {MaxPictureBytes, pictureTransferTimeout()});
    // Read as it comes, in bounded steps. Unbounded, the network thread reads
    // an endless body as fast as it streams in and gets to the abort only much
    // later, while every other download waits.
    reply->setReadBufferSize(PictureReadStepBytes);
    auto *body = new InFlightBody(reply);
    lv::BoundedGet::of(reply)->setTake([body](QByteArray piece) { return body->receive(std::move(piece)); });
    // Connected before whoever asked: a failed download gives back at once.
    QObject::connect(reply, &QNetworkReply::finished, body, [reply, body] {
        if (lv::BoundedGet::of(reply)->outcome() != lv::BoundedGet::Outcome::Whole)
            body->release();
    });
    return reply;
}

PictureBody takePictureBody(QNetworkReply *reply)
{
    InFlightBody *kept = bodyOf(reply);
    const lv::BoundedGet *watch = lv::BoundedGet::of(reply);
    if (!kept || !watch || watch->outcome() != lv::BoundedGet::Outcome::Whole) {
        if (kept)
            kept->release();
        return PictureBody();
    }
    return kept->take();
}

bool savePicture(const DecodedPicture &picture, const QByteArray &body, const QString &file)
{
    if (!picture.ok() || picture.image.isNull() || file.isEmpty())
        return false;
    const QByteArray suffix = QFileInfo(file).suffix().toLower().toLatin1();
    lv::SaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix)) {
        if (!picture.image.save(&out, suffix.constData()))
            return false;
    } else if (picture.image.size() == picture.declared) {
        if (out.write(body) != body.size())
            return false;
    } else if (!picture.image.save(&out, "png")) {
        return false;
    }
    return out.commit();
}

QImage squareHeadPhoto(const QImage &picture, int side, const QColor &background)
{
    if (picture.isNull() || side <= 0)
        return QImage();
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    const QImage fitted = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.drawImage((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted);
    painter.end();
    return out;
}

bool saveHeadPhoto(const DecodedPicture &picture, const QByteArray &body, int side, const QString &file)
{
    if (!picture.ok() || picture.image.isNull() || file.isEmpty())
        return false;
    if (picture.image.size() == QSize(side, side))
        return savePicture(picture, body, file);
    QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    const QColor background = format == "png" ? QColor(Qt::transparent) : QColor(Qt::white);
    return saveImageFile(squareHeadPhoto(picture.image, side, background), file, format.constData());
}

bool saveImageFile(const QImage &picture, const QString &file, const char *format, int quality)
{
    if (picture.isNull() || file.isEmpty())
        return false;
    lv::SaveFile out(file);
    return out.open(QIODevice::WriteOnly) && picture.save(&out, format, quality) && out.commit();
}

} // namespace kw
