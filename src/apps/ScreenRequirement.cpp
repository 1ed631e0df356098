#include "ScreenRequirement.h"

#include "AppLanguage.h"
#include "Density.h"

QString ScreenRequirement::description() const
{
    static const char *const names[] = {"small", "normal", "large", "xlarge"};
    QString sizeName = size;
    for (int i = 0; i < 4; ++i) {
        if (size == QString::number(i + 1))
            sizeName = QLatin1String(names[i]);
    }
    return L(sizeName) + QStringLiteral(" · ") + Density::display(density);
}
