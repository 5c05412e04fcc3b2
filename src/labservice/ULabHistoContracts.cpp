/*
 * Describes the history records and their element classes from the member lists of the header.
 */
#include "ULabHistoContracts.h"

// The parent is fixed to TRemotable; a record derived from another record needs a parent
// parameter, as in ULabOrderContracts.cpp.
#define DESCRIBE(Cls, Xml)                                                                      \
    KIOSK_RECORD_DESCRIBE(Cls##2, TRemotable, Xml, LabNs::DataContract, KIOSK_MEMBERS_##Cls##2) \
    KIOSK_ELEMENT_DESCRIBE(Cls, Cls##2)

DESCRIBE(HistoConsoCommande, "HistoConsoCommande")
DESCRIBE(HistoCommandeDetailAlbum, "HistoCommandeDetailAlbum")
DESCRIBE(HistoCommandeDetailTemplate, "HistoCommandeDetailTemplate")
DESCRIBE(HistoLigneDeCommande, "HistoLigneDeCommande")
DESCRIBE(HistoCommande, "HistoCommande")

#undef DESCRIBE
