#pragma once

#include <QString>

// The values of the client's session, shared by its windows for the life of the process.

// The logged-in user; ID 0 and an empty name mean that nobody is logged in.
struct TUsuarioAtual {
    int ID = 0;
    QString USUARIO;
    QString SENHA;
    int NIVEL = 0;
    QString TIPOUSUARIO;
};

// Connection and window values read from the settings file when the main window starts.
struct StationSettings {
    QString Host;
    int Port = 0;
    int AuxPort = 0;
    int Left = 0;
    int Top = 0;
};

extern TUsuarioAtual UsuarioAtual;
extern StationSettings stationSettings;
// How the main window is being left: empty, "Mn" or "Pp".
extern QString ModoSaida;
