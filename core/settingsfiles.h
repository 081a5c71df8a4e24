#pragma once

#include <QString>
#include <QVariant>

// INI access as the client does it everywhere: the file is opened afresh for
// every read and write, and every read names its default at the moment of use.
// Each file is screened first (see SettingsFileScreen): a value that Qt would
// deserialise reads as absent instead of ending the client.
namespace SettingsFiles
{
QVariant read(const QString &iniPath, const QString &key, const QVariant &defaultValue);
void write(const QString &iniPath, const QString &key, const QVariant &value);

// Shorthands for the two per-user files.
QVariant readSetting(const QString &key, const QVariant &defaultValue); // settings.ini
void writeSetting(const QString &key, const QVariant &value);
// Counts this process's writes to settings.ini: a reader that keeps a value
// (the casting volume, read by the sound path at every frame) reads the file
// again only once this has moved.
quint64 settingWrites();
QVariant readKivrun(const QString &key, const QVariant &defaultValue); // Kivrun.ini
void writeKivrun(const QString &key, const QVariant &value);
} // namespace SettingsFiles
