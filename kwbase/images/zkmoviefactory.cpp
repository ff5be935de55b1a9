#include "zkmoviefactory.h"

#include <QMovie>

#include "kwpicturereader.h"

ZKMovieFactory *ZKMovieFactory::movieInstance()
{
    static ZKMovieFactory *instance = new ZKMovieFactory(nullptr);
    return instance;
}

ZKMovieFactory::ZKMovieFactory(QObject *parent)
    : QObject(parent)
{
}

QMovie *ZKMovieFactory::createMovie(QString fileName)
{
    auto found = m_movies.constFind(fileName);
    if (found != m_movies.constEnd())
        return found.value();
    // Every frame is decoded on the GUI thread as the movie plays: only
    // small, short animations play at all.
    if (!kw::mayAnimate(kw::readPictureFileBytes(fileName)))
        return nullptr;
    QMovie *movie = new QMovie();
    movie->setFileName(fileName);
    movie->start();
    m_movies.insert(fileName, movie);
    return movie;
}
