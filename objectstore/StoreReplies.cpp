/*
 * Pulls values out of the store's XML in one forward pass, by element name and at any depth.
 * Broken or empty XML raises no error: the reader stops there, and the result is what was found
 * before.
 */
#include "objectstore/StoreReplies.h"

#include <QXmlStreamReader>

namespace StoreReplies {

std::string firstText(const std::string& xml, const std::string& name) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    const QString wanted = QString::fromStdString(name);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == wanted)
            return reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
    }
    return {};
}

std::vector<std::map<std::string, std::string>> records(const std::string& xml,
                                                        const std::string& name) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    const QString wanted = QString::fromStdString(name);
    std::vector<std::map<std::string, std::string>> found;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != wanted)
            continue;
        // The inner loop stops at the end of this element, since readElementText consumes each
        // child whole. "<Key>a</Key><Size>3</Size>" gives Key "a" and Size "3"; a repeated name
        // keeps its last text.
        std::map<std::string, std::string>& record = found.emplace_back();
        while (reader.readNextStartElement()) {
            const std::string field = reader.name().toString().toStdString();
            record[field] =
                reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        }
    }
    return found;
}

} // namespace StoreReplies
