#pragma once

// The built-in receiver service's entry points as the return-stream hub
// calls them. The service itself is not built yet: dadozer_init() and
// dadozer_start() only log, so no receiver on this network can connect to
// the PC; streams reach the hub across networks only.

struct DadOzerService;

// Called when a receiver tears its stream down: the hub and the receiver's
// address text.
using DadOzerTeardown = void (*)(void *hub, const char *remoteIp);

// Returns the service (never null).
DadOzerService *dadozer_init(void *hub, DadOzerTeardown teardown);
void dadozer_start(DadOzerService *service);
