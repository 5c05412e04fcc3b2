/*
 * Describes each template record from the same member list that declares its class, so the two
 * stay in step.
 */
#include "ULabTemplateContracts.h"

// For TemplateCalendrier this pastes the record name TemplateCalendrier2 and the list name
// KIOSK_MEMBERS_TemplateCalendrier2.
#define DESCRIBE(Cls, Xml)                                                                      \
    KIOSK_RECORD_DESCRIBE(Cls##2, TRemotable, Xml, LabNs::DataContract, KIOSK_MEMBERS_##Cls##2) \
    KIOSK_ELEMENT_DESCRIBE(Cls, Cls##2)

DESCRIBE(ZebtemplateVelmora, "ZebtemplateVelmora")
DESCRIBE(TemplateCalendrierImage, "TemplateCalendrierImage")
DESCRIBE(TemplateCalendrier, "TemplateCalendrier")
DESCRIBE(TemplateVelmoraCadre, "TemplateVelmoraCadre")
DESCRIBE(TemplateVelmora, "TemplateVelmora")
DESCRIBE(ZebtemplateVelmoraInfo, "ZebtemplateVelmoraInfo")

#undef DESCRIBE
