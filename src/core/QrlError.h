#pragma once

#include <QString>

#include <exception>

// The one failure type of the data, file and printing layers: what the error report shows.
class QrlError : public std::exception
{
  public:
    // What a caller may decide on, whichever engine or file raised it.
    enum class Kind {
        Other,
        UniqueKey,      // a unique key refused a row (another window stored it first)
        LockTimeout,    // another writer held the data, or the server did not answer, longer than the wait
                        // allows
        ConnectionLost, // the server went away; the next action reconnects
        Unconfirmed,    // the server kept a transaction its standby did not confirm within the wait
        Damaged,        // the database file is damaged or the password does not open it
    };

    QrlError(qint32 number, QString description, QString source, Kind kind = Kind::Other);

    qint32 number() const { return mNumber; }
    Kind kind() const { return mKind; }
    const QString& description() const { return mDescription; }
    const QString& source() const { return mSource; }
    const char* what() const noexcept override { return mWhat.constData(); }

  private:
    qint32 mNumber = 0;
    QString mDescription;
    QString mSource;
    Kind mKind = Kind::Other;
    QByteArray mWhat;
};
