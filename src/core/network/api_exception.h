#pragma once

#include <QString>

#include <exception>

// The one failure type of REST calls; message is the text shown to the user.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, bool connectionLost = false);

    [[nodiscard]] const QString &message() const noexcept { return _message; }
    // The link to the service broke or could not be made (refused, reset, host not found),
    // as Qt's error code told: the message is the client's own text then, not the service's.
    [[nodiscard]] bool connectionLost() const noexcept { return _connectionLost; }
    [[nodiscard]] const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
    bool _connectionLost = false;
};

// The text of a failure for a log line: the user-facing text of a REST failure, else what() of the error.
[[nodiscard]] QString errorMessage(const std::exception &e);
// The same for a caught failure of any type; "unknown error" for one that is not a std::exception.
[[nodiscard]] QString errorMessage(std::exception_ptr failure);
