#include "ScreenRequirement.h"

#include "AppLanguage.h"
#include "Density.h"

QString ScreenRequirement::description() const
{
    // Our names for the values 1 to 4 are translated; a value as written, and a
    // density that names no density, are shown as they are.
    static const char *const names[] = {"small", "normal", "large", "xlarge"};
    QString sizeName = size;
    for (int i = 0; i < 4; ++i) {
        if (size == QString::number(i + 1))
            sizeName = L(QLatin1String(names[i]));
    }
    const QString densityName = Density::translatedDisplay(density);
    return sizeName + QStringLiteral(" · ") + densityName;
}
