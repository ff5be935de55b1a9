#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QMovie;

// One running animation per file, shared by every label that shows it.
class ZKMovieFactory : public QObject
{
    Q_OBJECT

public:
    static ZKMovieFactory *movieInstance();

    // The cached, started movie of `fileName`, created on first request. The
    // factory owns it; callers show it with QLabel::setMovie and never delete it.
    // Null for a file that may not play (kw::mayAnimate: not a GIF, frames too
    // large or too many): show it as a still picture instead.
    QMovie *createMovie(QString fileName);

private:
    explicit ZKMovieFactory(QObject *parent = nullptr);

    QMap<QString, QMovie *> m_movies;
};
