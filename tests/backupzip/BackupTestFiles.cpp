#include "BackupTestFiles.h"

#include <QRandomGenerator>

namespace BackupTestFiles {

QByteArray mixedData(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data;
    data.reserve(size + 4096);
    for (quint32 record = 0; data.size() < size; ++record) {
        switch (random.bounded(4)) {
        case 0:
            data += "Client n° " + QByteArray::number(record) + " - livraison standard;";
            break;
        case 1:
            data += QByteArray::number(random.generate64()) + ";2024-03-" +
                    QByteArray::number(1 + record % 28) + ";";
            break;
        case 2: {
            QByteArray binary(4 * (16 + random.bounded(128)), Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(binary.data()), binary.size() / 4);
            data += binary;
            break;
        }
        default:
            data += QByteArray(random.bounded(200), char(record));
        }
    }
    data.truncate(size);
    return data;
}

} // namespace BackupTestFiles
