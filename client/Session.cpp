/*
 * Defines the shared session values; station settings start from the client's default host and
 * ports.
 */
#include "client/Session.h"

#include "client/ClientSettings.h"

TUsuarioAtual UsuarioAtual;
StationSettings stationSettings{clientsettings::defaultHost(), clientsettings::defaultPort,
                                clientsettings::defaultAuxPort};
QString ModoSaida;
