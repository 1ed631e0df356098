/*
 * Streams the XML once, passes each start element to a ManifestBuilder, and releases the record
 * only after the whole input has parsed.
 */
#include "TextManifestReader.h"

#include "APKParser.h"
#include "ManifestBuilder.h"

#include <QXmlStreamReader>

namespace {

QString bareName(QStringView name)
{
    const auto pieces = name.split(u':', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name.toString() : pieces.last().toString();
}

} // namespace

APKMetadata TextManifestReader::read(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    xml.setNamespaceProcessing(false);
    ManifestBuilder builder;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QHash<QString, QString> attributes;
        // Attributes that differ only in their prefix share one key, so the later one wins.
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            attributes.insert(bareName(attribute.qualifiedName()), attribute.value().toString());
        builder.apply(xml.qualifiedName().toString(), attributes);
    }
    // A parse error also ends the loop, so it must be told apart from a normal end here.
    if (xml.hasError() || builder.record().package.isEmpty())
        throw APKParser::invalid();
    return builder.take();
}
