#include "receiverview/airplay/airplay_raopservice.h"

#include "core/loghub.h"

struct DadOzerService {
    void *hub = nullptr;
    DadOzerTeardown teardown = nullptr;
};

DadOzerService *dadozer_init(void *hub, DadOzerTeardown teardown)
{
    // Made once by the hub and kept for the process, as the real service is.
    auto *service = new DadOzerService{hub, teardown};
    LOG_DEBUG() << "DadOzer init: the built-in receiver is not available in this build";
    return service;
}

void dadozer_start(DadOzerService *service)
{
    (void)service;
    LOG_DEBUG() << "DadOzer start: nothing to start";
}
