#pragma once

#include <QString>

#include <exception>

// The one failure type of the data, file and printing layers: what the error report shows.
class QrlError : public std::exception
{
public:
    QrlError(qint32 number, QString description, QString source);

    qint32 number() const { return mNumber; }
    const QString& description() const { return mDescription; }
    const QString& source() const { return mSource; }
    const char* what() const noexcept override { return mWhat.constData(); }

private:
    qint32 mNumber = 0;
    QString mDescription;
    QString mSource;
    QByteArray mWhat;
};
