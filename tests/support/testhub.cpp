#include "tests/support/testhub.h"

#include "receiverview/airplay/servicekeyfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
// A key for tests only: it guards nothing.
const char kTestKey[] = "-----BEGIN RSA PRIVATE KEY-----\n"
                        "MIIEowIBAAKCAQEA4TyicWoDpF2D6BOH13xZpfCRiGV5V917dKGcywv/narm7QgN\n"
                        "winzE0ia3OD0+4ucMrYxn0dW3bejKA+QGiBPL4M1bKnDuqrhv3yiGzCW/QCE42+w\n"
                        "m3PV0ZsHHF0i3YAx4SBwQvWx8x/tp0sLcUu0AaRG9Ofa9lL2bz5Fphk8a94p/XLS\n"
                        "FuuByO9dybGM3HZQFQQjOOCXkvuLjDyRVqXBoN6TJjYPLHixRBOYHAiX74cOhnBI\n"
                        "xxUehW6TGENWcH9CR9C6b3LfAHD3mp6C5+aSsHiGA9PnoHrnSPMuKZRjrBmDuwyR\n"
                        "bbsEcxpwp97l2cIHqr2Ra3MOTqjkiRSc3i1dLQIDAQABAoIBAG6V56fJhkpAA9CB\n"
                        "LlP1YMqhZ8LRF5e1TbUA2Eu082bFDyZXqvGmyQqxvh8ub/nFHQak/44VZ6fqTrgP\n"
                        "lA/PxzEruaJFY60V00rB9ZFl9Ov5QkWsg8h/Qf7sn7wkWkbodxTyaUvm99zH01Ys\n"
                        "+UxB//pCXvhFkfMY3pfVujqH72uBt454+K0gVtOSR/JC5F8kzuzSqteg5rjWs+JU\n"
                        "QBiuLBRWl//hW2D88bBDNd6Zqkqh/KlTSXk/kQPZRFg6gBpS2GK+Df6pQXS0obSV\n"
                        "5ukdEjpvx8sm+mNBx1VeZ3PpO8Qy1ZMd+JoBr4ZSdu3xgRJwhdk1T4+qYD94ppgx\n"
                        "Yp+CHd0CgYEA+3BldF8yWK4ME4xRl8auYBQx3hscH95u6tczBk22UOly78An6b5c\n"
                        "w/6WlwaezW0GJrjhK3mjxB+8SU737sFW3DcVwBi0liylfJU40VpJQbvuECrhkFXQ\n"
                        "bodIEp9YVItWOpsHhSuiyT1aCBP7aZs/nMjD65/EiafUEyb23BOrbW8CgYEA5VKQ\n"
                        "QcR6A6QWjeayEO5HL2Q8GGa3zowIti4eVCeu3xHsKB3kPWwyc+zLsidbkxYBZHaD\n"
                        "TzLAByBjuKQkK99ZARE6ZSyXJ+36MeNLA19bx62xUtNhF5H7a1NcUh+gdVXPAbJR\n"
                        "cY3XZMesLKZf+P6eOrgiIzTF3qSk7BvTPyYjiSMCgYEAuYPKNzxtxyRTYLDtGpDK\n"
                        "47TCvl8+Nv1E1RyGVyZLWBOGbAJY8Is1op5auX9295ZzLWrHJ+6NuAy6PVR4db5M\n"
                        "uhoigCM6SnsSdoMa8swstMVV9rPMzVOjf4ls0eCjqW1M59yuhcEWUGhl3wPvQZH8\n"
                        "M0+lzlmJBw++14quJN6WYx0CgYAYnctEdA3Q9D1DkD8PGDTl/nGBAQ28C0YoID07\n"
                        "NWNNKMRb7hGBEms8DHA1OIpY+KS/nwUrbDw2x6BMwrnrR7drKOlG0QmMzLvtvQNh\n"
                        "Ykwc3CVLycsDV7VQaQtg+WolDkgBW53ofZxgghqWVGm69cIQdZGci96trqjRe48q\n"
                        "mTJ5VwKBgH5KCKs5lt9HMmtMjOLuFwYTg+Ha46ZelfdiDYbr5Dhut9N0HYHiyUyn\n"
                        "Co/JFoa4lsSnSwDMDnDmWXXu9spQDwABeKZa8CfDF33MPrbbMryXtL+s2jLmPfH+\n"
                        "gB24aZXjKj2bR4aYhaLTHBfED5jEhYo7fDwxDRnX0m0Z5AyAy7n0\n"
                        "-----END RSA PRIVATE KEY-----\n";
} // namespace

namespace TestHub
{
void installServiceKey()
{
    const QString path = ServiceKeyFile::defaultPath();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(kTestKey);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

bool useLoopbackHub(VideoPreviewServerOptions options)
{
    installServiceKey();
    options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    options.sessionPort = 0;
    options.streamPort = 0;
    if (VideoPreviewServer::setOptions(options)) {
        return true;
    }
    // The hub lives as long as the process: a case run again (or after
    // another that made it) finds it made with these options or others.
    const VideoPreviewServerOptions made = VideoPreviewServer::options();
    return made.listenAddress == options.listenAddress && made.sessionPort == 0 &&
           made.streamPort == 0;
}
} // namespace TestHub
