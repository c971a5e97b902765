#include "producers/zrcproducerfailures.h"

#include "zrccamerainfo.h"
#include "zrcutil.h"

#include <Trelvik/Trelvik.h>

ZrCProducerFailureList ZrCGetProducerLoadFailures()
{
    ZrCProducerFailureList failures;
    uint32_t count = 0;
    if (ZrLibFailedProducerGetCount(&count) != 0)
        return failures;
    for (uint32_t index = 0; index < count; ++index) {
        ZR_TL_INFO info{};
        char reason[ZR_TEXT_SIZE] = {};
        if (ZrLibFailedProducerGetInfo(index, &info, reason, sizeof reason) != 0)
            continue;
        failures.append({ZrCFieldText(info.fileName), ZrCFieldText(info.path),
                         QStringLiteral("cannot be loaded: ") + QString::fromUtf8(reason)});
    }
    return failures;
}

const ZrCProducerFailure *ZrCFindProducerFailure(const ZrCProducerFailureList &failures,
                                                 const QString &path)
{
    for (const ZrCProducerFailure &failure : failures)
        if (ZrCUtil::CompareDir(failure.path, path))
            return &failure;
    return nullptr;
}
