// The client of the lab service: each operation writes its request envelope,
// posts it through the SOAP transport and reads the reply envelope.
#include "LumLabService.h"

#include "USoapEnvelope.h"
#include "USoapHttpTrans.h"

#include <QStringList>

namespace {

// One method per service operation, each written in the same three steps. request() starts the
// envelope, the Add calls append the parameters under the names the service knows, and call()
// posts it and returns a reader for the reply. The operation name is written twice in each method,
// once for the envelope and once for the SOAP action and the reader, and the two must be
// identical. The methods keep nothing between calls; the only state is fTransport.
class TLumLabServiceClient : public ILumLabService {
public:
    explicit TLumLabServiceClient(const QString& url)
    {
        // Runs for each client made, so it has to bear repeated calls. It comes first so that the
        // types are registered before a request can be written or a reply read.
        LumLabServiceRegisterTypes();
        fTransport.SetURL(url);
    }

    // Hands out the transport itself, not a copy, so settings changed through it apply to the
    // later calls of this client. The reference must not outlive the client.
    THTTPReqResp& Transport() override { return fTransport; }

    std::unique_ptr<Zebconsumer2> GetZebconsumerByLogin(const Demandeur2* demandeur, const QString& login) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetZebconsumerByLogin"), demandeur);
        w.AddString(QStringLiteral("login"), login);
        // The reader is a temporary that lives until the end of this statement, long enough for
        // Read to finish. The caller receives the record through unique_ptr and owns it.
        return call(QStringLiteral("GetZebconsumerByLogin"), w)->Read<Zebconsumer2>();
    }

    // Takes the same login parameter as GetZebconsumerByLogin but reads a different record type.
    // The compiler checks the type given to Read against the return type, not against the
    // operation name, so a copied method needs both changed.
    std::unique_ptr<Consommateur2> GetConsumerByLogin(const Demandeur2* demandeur, const QString& login) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerByLogin"), demandeur);
        w.AddString(QStringLiteral("login"), login);
        return call(QStringLiteral("GetConsumerByLogin"), w)->Read<Consommateur2>();
    }

    // A caller that passes unset has the record read by ReadLeavingUnset, which receives that
    // object to work with; a null pointer selects the plain Read.
    std::unique_ptr<Photographe2> GetPhotographerById(const Demandeur2* demandeur, qint32 id,
                                                      TSoapValuesLeftUnset* unset) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerById"), demandeur);
        w.AddInteger(QStringLiteral("id"), id);
        // The reader is kept in a variable here because one of two different reads follows. The
        // request is posted once in either case.
        const std::unique_ptr<TSoapReplyReader> reply = call(QStringLiteral("GetPhotographerById"), w);
        return unset ? reply->ReadLeavingUnset<Photographe2>(*unset) : reply->Read<Photographe2>();
    }

    // The reply is a single text rather than a record, so it is read with ReadString and returned
    // by value.
    QString GetConditionsGeneralesById(const Demandeur2* demandeur, qint32 photId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConditionsGeneralesById"), demandeur);
        w.AddInteger(QStringLiteral("photId"), photId);
        return call(QStringLiteral("GetConditionsGeneralesById"), w)->ReadString();
    }

    QString GetConditionsVenteById(const Demandeur2* demandeur, qint32 photId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConditionsVenteById"), demandeur);
        // The parameter is called photId here, while GetPhotographerById sends its identifier as
        // id. The name has to follow the operation, not the method next to it.
        w.AddInteger(QStringLiteral("photId"), photId);
        return call(QStringLiteral("GetConditionsVenteById"), w)->ReadString();
    }

    std::unique_ptr<Vignette2> GetPhotographerPriceList(const Demandeur2* demandeur, qint32 photId,
                                                        const QString& md5) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerPriceList"), demandeur);
        w.AddInteger(QStringLiteral("photId"), photId);
        // The md5 goes out as the caller gave it; it is neither computed nor compared here.
        w.AddString(QStringLiteral("md5"), md5);
        return call(QStringLiteral("GetPhotographerPriceList"), w)->Read<Vignette2>();
    }

    // Parameters and result are those of GetPhotographerPriceList, so only the operation name
    // decides which picture comes back.
    std::unique_ptr<Vignette2> GetPhotographerLogo(const Demandeur2* demandeur, qint32 photId,
                                                   const QString& md5) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerLogo"), demandeur);
        w.AddInteger(QStringLiteral("photId"), photId);
        w.AddString(QStringLiteral("md5"), md5);
        return call(QStringLiteral("GetPhotographerLogo"), w)->Read<Vignette2>();
    }

    std::unique_ptr<ConditionsKioskUse2> GetConditionsKioskUse(const Demandeur2* demandeur, qint32 photId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConditionsKioskUse"), demandeur);
        w.AddInteger(QStringLiteral("photId"), photId);
        return call(QStringLiteral("GetConditionsKioskUse"), w)->Read<ConditionsKioskUse2>();
    }

    std::unique_ptr<FrontPrintDateTime2> GetPhotographerFrontPrint(const Demandeur2* demandeur, qint32 PhotId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerFrontPrint"), demandeur);
        // The capital P is part of the name. XML names are case-sensitive, so changing it to the
        // photId used elsewhere would send a different element.
        w.AddInteger(QStringLiteral("PhotId"), PhotId);
        return call(QStringLiteral("GetPhotographerFrontPrint"), w)->Read<FrontPrintDateTime2>();
    }

    Monnaie2List GetMonnaieList(const Demandeur2* demandeur, std::optional<bool> paypalOk) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetMonnaieList"), demandeur);
        // The optional is passed whole to keep its three states: true, false and no value.
        // Unwrapping it with a default would turn no value into an answer.
        w.AddNilBoolean(QStringLiteral("paypalOk"), paypalOk);
        // ReadArray is given the name of one item as it stands in the XML, without the 2 that ends
        // the C++ class name.
        return call(QStringLiteral("GetMonnaieList"), w)->ReadArray<Monnaie2>(QStringLiteral("Monnaie"));
    }

    std::unique_ptr<Adresse2> GetAddress(const Demandeur2* demandeur, qint32 id) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetAddress"), demandeur);
        w.AddInteger(QStringLiteral("id"), id);
        return call(QStringLiteral("GetAddress"), w)->Read<Adresse2>();
    }

    // The addresses come back as a list of owned records, which the caller may keep after the
    // client is gone.
    Adresse2List GetConsumerShippingAddresses(const Demandeur2* demandeur, qint32 consId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerShippingAddresses"), demandeur);
        w.AddInteger(QStringLiteral("consId"), consId);
        return call(QStringLiteral("GetConsumerShippingAddresses"), w)->ReadArray<Adresse2>(QStringLiteral("Adresse"));
    }

    // createsRecord lists this operation, so the transport is told before the post that it creates
    // something. The integer in the reply is passed on without being interpreted here.
    qint32 AddAddress(const Demandeur2* demandeur, const Adresse2* adresse) override
    {
        TSoapRequestWriter w = request(QStringLiteral("AddAddress"), demandeur);
        w.AddRecord(QStringLiteral("adresse"), adresse);
        return call(QStringLiteral("AddAddress"), w)->ReadInteger();
    }

    // Sends the consumer's identifier ahead of the same address record that AddAddress sends. It
    // is also listed in createsRecord.
    qint32 AddConsumerAddress(const Demandeur2* demandeur, qint32 consId, const Adresse2* adresse) override
    {
        TSoapRequestWriter w = request(QStringLiteral("AddConsumerAddress"), demandeur);
        w.AddInteger(QStringLiteral("consId"), consId);
        w.AddRecord(QStringLiteral("adresse"), adresse);
        return call(QStringLiteral("AddConsumerAddress"), w)->ReadInteger();
    }

    // No separate identifier is sent, so whatever tells the service which address to change has to
    // be inside the record. The operation is not listed in createsRecord.
    bool ModifyAddress(const Demandeur2* demandeur, const Adresse2* adresse) override
    {
        TSoapRequestWriter w = request(QStringLiteral("ModifyAddress"), demandeur);
        w.AddRecord(QStringLiteral("adresse"), adresse);
        return call(QStringLiteral("ModifyAddress"), w)->ReadBoolean();
    }

    // Needs only the identifier, unlike ModifyAddress, which sends the whole record.
    bool DeleteAddress(const Demandeur2* demandeur, qint32 adresseId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("DeleteAddress"), demandeur);
        w.AddInteger(QStringLiteral("adresseId"), adresseId);
        return call(QStringLiteral("DeleteAddress"), w)->ReadBoolean();
    }

    // Sends the whole consumer record, with no identifier beside it. To set only the privacy
    // policy date there is ModifyConsumerPrivacyPolicyDate.
    bool ModifyConsumer(const Demandeur2* demandeur, const Consommateur2* consommateur) override
    {
        TSoapRequestWriter w = request(QStringLiteral("ModifyConsumer"), demandeur);
        w.AddRecord(QStringLiteral("consommateur"), consommateur);
        return call(QStringLiteral("ModifyConsumer"), w)->ReadBoolean();
    }

    bool ModifyConsumerPrivacyPolicyDate(const Demandeur2* demandeur, qint32 consommateurId,
                                         const std::optional<TXSDateTime>& dateAccept) override
    {
        TSoapRequestWriter w = request(QStringLiteral("ModifyConsumerPrivacyPolicyDate"), demandeur);
        w.AddInteger(QStringLiteral("consommateurId"), consommateurId);
        // The last argument is true here and false for the timestamp in GetLangDico. Both dates
        // are optional, so keep each operation's own value when copying code between them.
        w.AddDateTime(QStringLiteral("dateAccept"), dateAccept, true);
        return call(QStringLiteral("ModifyConsumerPrivacyPolicyDate"), w)->ReadBoolean();
    }

    LangChoice2List GetLangChoices(const Demandeur2* demandeur, qint32 appId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetLangChoices"), demandeur);
        w.AddInteger(QStringLiteral("appId"), appId);
        return call(QStringLiteral("GetLangChoices"), w)->ReadArray<LangChoice2>(QStringLiteral("LangChoice"));
    }

    std::unique_ptr<LangDico2> GetLangDico(const Demandeur2* demandeur, qint32 appId, const QString& isoCode,
                                           const std::optional<TXSDateTime>& timestamp) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetLangDico"), demandeur);
        w.AddInteger(QStringLiteral("appId"), appId);
        w.AddString(QStringLiteral("isoCode"), isoCode);
        // An empty timestamp is allowed and is left to the writer, which gets false here as its
        // last argument.
        w.AddDateTime(QStringLiteral("timestamp"), timestamp, false);
        return call(QStringLiteral("GetLangDico"), w)->Read<LangDico2>();
    }

    Channel2List GetChannels(const Demandeur2* demandeur, qint32 photographeId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetChannels"), demandeur);
        w.AddInteger(QStringLiteral("photographeId"), photographeId);
        return call(QStringLiteral("GetChannels"), w)->ReadArray<Channel2>(QStringLiteral("Channel"));
    }

    Tirage2List GetConsumerPrints(const Demandeur2* demandeur, qint32 consommateurId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerPrints"), demandeur);
        w.AddInteger(QStringLiteral("consommateurId"), consommateurId);
        // Read with ReadArrayLeavingOut, as are GetConsumerTemplates, GetPrintsTarifs and
        // GetConsumerAlbums. The other record lists use ReadArray, so the choice belongs to the
        // operation and should survive copying.
        return call(QStringLiteral("GetConsumerPrints"), w)->ReadArrayLeavingOut<Tirage2>(QStringLiteral("Tirage"));
    }

    // The result is a list of Tirage2, just as for GetConsumerPrints. The records have the same
    // type, so the caller has to remember which operation a list came from.
    Tirage2List GetConsumerTemplates(const Demandeur2* demandeur, qint32 consommateurId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerTemplates"), demandeur);
        w.AddInteger(QStringLiteral("consommateurId"), consommateurId);
        return call(QStringLiteral("GetConsumerTemplates"), w)->ReadArrayLeavingOut<Tirage2>(QStringLiteral("Tirage"));
    }

    Tarif2List GetPrintsTarifs(const Demandeur2* demandeur, const ArrayOfint& tirageIds) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPrintsTarifs"), demandeur);
        // The identifiers travel as one array parameter, so the prices of several prints cost a
        // single round trip.
        w.AddIntArray(QStringLiteral("tirageIds"), tirageIds);
        // This is the only read that names a second element, TirageId, besides the item name.
        return call(QStringLiteral("GetPrintsTarifs"), w)
            ->ReadArrayLeavingOut<Tarif2>(QStringLiteral("Tarif"), QStringLiteral("TirageId"));
    }

    GroupeProduitPhotographe2List GetPhotographerProductGroups(const Demandeur2* demandeur, qint32 photId,
                                                               GroupeProduitPhotographe_TypeGroupe typeGrp) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerProductGroups"), demandeur);
        w.AddInteger(QStringLiteral("photId"), photId);
        // AddEnum takes the value as a plain int, which carries no type, so EnumInfoOf supplies
        // the description of the enum. Both arguments must refer to the same enum type.
        w.AddEnum(QStringLiteral("typeGrp"), EnumInfoOf<GroupeProduitPhotographe_TypeGroupe>(), int(typeGrp));
        return call(QStringLiteral("GetPhotographerProductGroups"), w)
            ->ReadArray<GroupeProduitPhotographe2>(QStringLiteral("GroupeProduitPhotographe"));
    }

    ZebtemplateVelmora2List GetZebtemplatesVelmoraBase(const Demandeur2* demandeur) override
    {
        // There is no parameter beyond demandeur, so the envelope is complete as request() returns
        // it.
        TSoapRequestWriter w = request(QStringLiteral("GetZebtemplatesVelmoraBase"), demandeur);
        return call(QStringLiteral("GetZebtemplatesVelmoraBase"), w)
            ->ReadArray<ZebtemplateVelmora2>(QStringLiteral("ZebtemplateVelmora"));
    }

    // Each model in the reply owns its month images, and these own their pictures, so freeing the
    // list frees the whole tree.
    TemplateCalendrier2List GetTemplatesCalendrier(const Demandeur2* demandeur) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetTemplatesCalendrier"), demandeur);
        return call(QStringLiteral("GetTemplatesCalendrier"), w)
            ->ReadArray<TemplateCalendrier2>(QStringLiteral("TemplateCalendrier"));
    }

    // The three numbers are all qint32, so the compiler does not notice swapped arguments. The
    // reply is a list of plain strings, not of frame records.
    QStringList GetZebtemplatesVelmoraFrames(const Demandeur2* demandeur, qint32 themeId, qint32 tplWidth,
                                             qint32 tplHeight) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetZebtemplatesVelmoraFrames"), demandeur);
        w.AddInteger(QStringLiteral("themeId"), themeId);
        w.AddInteger(QStringLiteral("tplWidth"), tplWidth);
        w.AddInteger(QStringLiteral("tplHeight"), tplHeight);
        return call(QStringLiteral("GetZebtemplatesVelmoraFrames"), w)->ReadStringArray();
    }

    // Takes the consumer's identifier, whereas GetPhotographerAlbumsTarifs takes the
    // photographer's. Both are plain qint32 values, so mixing them up still compiles.
    AlbumPhotographe2List GetConsumerAlbums(const Demandeur2* demandeur, qint32 consommateurId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerAlbums"), demandeur);
        w.AddInteger(QStringLiteral("consommateurId"), consommateurId);
        return call(QStringLiteral("GetConsumerAlbums"), w)
            ->ReadArrayLeavingOut<AlbumPhotographe2>(QStringLiteral("AlbumPhotographe"));
    }

    PrixAlbum2List GetPhotographerAlbumsTarifs(const Demandeur2* demandeur, qint32 photographeId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetPhotographerAlbumsTarifs"), demandeur);
        w.AddInteger(QStringLiteral("photographeId"), photographeId);
        return call(QStringLiteral("GetPhotographerAlbumsTarifs"), w)->ReadArray<PrixAlbum2>(QStringLiteral("PrixAlbum"));
    }

    Couverture2List GetCouverturesParListe(const Demandeur2* demandeur, const ArrayOfint& listeCouverturesId,
                                           bool chargementImages) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetCouverturesParListe"), demandeur);
        w.AddIntArray(QStringLiteral("listeCouverturesId"), listeCouverturesId);
        // One flag covers the whole list; it cannot be chosen for a single identifier.
        w.AddBoolean(QStringLiteral("chargementImages"), chargementImages);
        return call(QStringLiteral("GetCouverturesParListe"), w)->ReadArray<Couverture2>(QStringLiteral("Couverture"));
    }

    // Works like GetCouverturesParListe, but the array parameter and the items have their own
    // names, which must change together with the operation.
    CouleurMatiere2List GetCouleurMatieresParListe(const Demandeur2* demandeur, const ArrayOfint& listeCouleurMatieresId,
                                                   bool chargementImages) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetCouleurMatieresParListe"), demandeur);
        w.AddIntArray(QStringLiteral("listeCouleurMatieresId"), listeCouleurMatieresId);
        w.AddBoolean(QStringLiteral("chargementImages"), chargementImages);
        return call(QStringLiteral("GetCouleurMatieresParListe"), w)
            ->ReadArray<CouleurMatiere2>(QStringLiteral("CouleurMatiere"));
    }

    FondAlbum2List GetFondsAlbumParFamille(const Demandeur2* demandeur, qint32 familleFondId, qint32 largeur,
                                           qint32 hauteur, bool chargementImage) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetFondsAlbumParFamille"), demandeur);
        w.AddInteger(QStringLiteral("familleFondId"), familleFondId);
        w.AddInteger(QStringLiteral("largeur"), largeur);
        w.AddInteger(QStringLiteral("hauteur"), hauteur);
        // The name is chargementImage in the singular here, while the two ParListe operations send
        // chargementImages.
        w.AddBoolean(QStringLiteral("chargementImage"), chargementImage);
        return call(QStringLiteral("GetFondsAlbumParFamille"), w)->ReadArray<FondAlbum2>(QStringLiteral("FondAlbum"));
    }

    // Width goes before height, as in GetFondsAlbumParFamille, and the result is a list of strings
    // read with ReadStringArray.
    QStringList GetZebModelesPage(const Demandeur2* demandeur, qint32 largeur, qint32 hauteur) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetZebModelesPage"), demandeur);
        w.AddInteger(QStringLiteral("largeur"), largeur);
        w.AddInteger(QStringLiteral("hauteur"), hauteur);
        return call(QStringLiteral("GetZebModelesPage"), w)->ReadStringArray();
    }

    GammeFond2List GetZebGammeFonds(const Demandeur2* demandeur) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetZebGammeFonds"), demandeur);
        return call(QStringLiteral("GetZebGammeFonds"), w)->ReadArray<GammeFond2>(QStringLiteral("GammeFond"));
    }

    // Finds the picture by identifier alone; no md5 is sent, unlike for the photographer's logo
    // and price list.
    std::unique_ptr<Vignette2> GetVignette(const Demandeur2* demandeur, qint32 vignetteId) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetVignette"), demandeur);
        w.AddInteger(QStringLiteral("vignetteId"), vignetteId);
        return call(QStringLiteral("GetVignette"), w)->Read<Vignette2>();
    }

    // Here the key is a name, not a number, so the value from GetVignette's vignetteId does not
    // fit.
    std::unique_ptr<VignetteDeco2> GetVignetteDeco(const Demandeur2* demandeur, const QString& imagetteNom) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetVignetteDeco"), demandeur);
        w.AddString(QStringLiteral("imagetteNom"), imagetteNom);
        return call(QStringLiteral("GetVignetteDeco"), w)->Read<VignetteDeco2>();
    }

    // Asks about many names in one request. The pairs come back as a list rather than a map, so
    // repeated keys are not merged here and the caller does its own lookup.
    KeyValueOfstringstringList GetVignettesDecoMD5(const Demandeur2* demandeur,
                                                   const QStringList& listeImagetteNoms) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetVignettesDecoMD5"), demandeur);
        w.AddStringArray(QStringLiteral("listeImagetteNoms"), listeImagetteNoms);
        return call(QStringLiteral("GetVignettesDecoMD5"), w)
            ->ReadArray<KeyValueOfstringstring>(QStringLiteral("KeyValueOfstringstring"));
    }

    ScrapFrame2List GetScrapFrames(const Demandeur2* demandeur) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetScrapFrames"), demandeur);
        return call(QStringLiteral("GetScrapFrames"), w)->ReadArray<ScrapFrame2>(QStringLiteral("ScrapFrame"));
    }

    // The order and its lines are separate parameters. Both are only borrowed and const, so the
    // caller keeps them and they have to stay alive until the method returns. The Commande2 that
    // comes back is a new object read from the reply; the one passed in is not updated.
    std::unique_ptr<Commande2> PasserCommande(const Demandeur2* demandeur, const Commande2* order,
                                              const std::vector<const LigneDeCommande2*>& lignes) override
    {
        TSoapRequestWriter w = request(QStringLiteral("PasserCommande"), demandeur);
        w.AddRecord(QStringLiteral("order"), order);
        // The first name is that of the list parameter, the second that of each item in it.
        w.AddRecords(QStringLiteral("lignes"), QStringLiteral("LigneDeCommande"), records(lignes));
        return call(QStringLiteral("PasserCommande"), w)->Read<Commande2>();
    }

    // Like PasserCommande, with the album pages as a second list. Lines and pages are independent
    // vectors, and nothing here compares their sizes.
    std::unique_ptr<CommandeAlbum2> AddOrderAlbum(const Demandeur2* demandeur, const CommandeAlbum2* order,
                                                  const std::vector<const LigneDeCommande2*>& lignes,
                                                  const std::vector<const CommandeAlbumPage2*>& pages) override
    {
        TSoapRequestWriter w = request(QStringLiteral("AddOrderAlbum"), demandeur);
        w.AddRecord(QStringLiteral("order"), order);
        w.AddRecords(QStringLiteral("lignes"), QStringLiteral("LigneDeCommande"), records(lignes));
        w.AddRecords(QStringLiteral("pages"), QStringLiteral("CommandeAlbumPage"), records(pages));
        return call(QStringLiteral("AddOrderAlbum"), w)->Read<CommandeAlbum2>();
    }

    // Takes an order and its lines in the way PasserCommande does, but with CommandeTemplate2 as
    // both the record sent and the record read.
    std::unique_ptr<CommandeTemplate2> AddOrderTemplate(const Demandeur2* demandeur, const CommandeTemplate2* order,
                                                        const std::vector<const LigneDeCommande2*>& lignes) override
    {
        TSoapRequestWriter w = request(QStringLiteral("AddOrderTemplate"), demandeur);
        w.AddRecord(QStringLiteral("order"), order);
        w.AddRecords(QStringLiteral("lignes"), QStringLiteral("LigneDeCommande"), records(lignes));
        return call(QStringLiteral("AddOrderTemplate"), w)->Read<CommandeTemplate2>();
    }

    // The status is free text for this client, which sends it without checking it against known
    // values. The bool is the service's own reply.
    bool ModifyOrderStatus(const Demandeur2* demandeur, qint32 id, const QString& status) override
    {
        TSoapRequestWriter w = request(QStringLiteral("ModifyOrderStatus"), demandeur);
        w.AddInteger(QStringLiteral("id"), id);
        w.AddString(QStringLiteral("status"), status);
        return call(QStringLiteral("ModifyOrderStatus"), w)->ReadBoolean();
    }

    // Has the same parameters as ModifyOrderStatus, so only the operation name separates the
    // payment status from the order status.
    bool ModifyOrderPaymentStatus(const Demandeur2* demandeur, qint32 id, const QString& status) override
    {
        TSoapRequestWriter w = request(QStringLiteral("ModifyOrderPaymentStatus"), demandeur);
        w.AddInteger(QStringLiteral("id"), id);
        w.AddString(QStringLiteral("status"), status);
        return call(QStringLiteral("ModifyOrderPaymentStatus"), w)->ReadBoolean();
    }

    HistoConsoCommande2List GetConsumerLastOrders(const Demandeur2* demandeur, qint32 consId, qint32 nbCmds) override
    {
        TSoapRequestWriter w = request(QStringLiteral("GetConsumerLastOrders"), demandeur);
        w.AddInteger(QStringLiteral("consId"), consId);
        // The count is sent as given, and the list that comes back is not cut to it here.
        w.AddInteger(QStringLiteral("nbCmds"), nbCmds);
        return call(QStringLiteral("GetConsumerLastOrders"), w)
            ->ReadArray<HistoConsoCommande2>(QStringLiteral("HistoConsoCommande"));
    }

private:
    // A vector of const T pointers does not convert to a vector of base pointers, so a new vector
    // is built and each pointer is converted on its own. Order and null entries are kept, and an
    // empty vector stays empty: three lines give three base pointers in the same order. Only the
    // pointers are copied, so the records still belong to the caller.
    template <class T>
    static std::vector<const TRemotable*> records(const std::vector<const T*>& items)
    {
        return std::vector<const TRemotable*>(items.begin(), items.end());
    }

    // Starts every envelope with the service namespace and with demandeur as the first parameter,
    // so the operations add only what is their own. It is static because writing a request does
    // not touch the transport.
    static TSoapRequestWriter request(const QString& operation, const Demandeur2* demandeur)
    {
        TSoapRequestWriter w(operation, LabNs::Service);
        w.AddRecord(QStringLiteral("demandeur"), demandeur);
        return w;
    }

    // The operations that create a record at the lab (an order, an
    // address): sent twice, they create it twice.
    static bool createsRecord(const QString& operation)
    {
        // Built once, on the first call. The match is exact and case-sensitive, so AddAddress is
        // found and ModifyAddress is not. A new operation that creates a record must be added here
        // under the name it passes to call().
        static const QStringList creating { QStringLiteral("PasserCommande"), QStringLiteral("AddOrderAlbum"),
                                            QStringLiteral("AddOrderTemplate"), QStringLiteral("AddAddress"),
                                            QStringLiteral("AddConsumerAddress") };
        return creating.contains(operation);
    }

    // The one place where requests are posted. Nothing is caught here, so an exception from the
    // transport or the reader goes through to the caller of the operation.
    std::unique_ptr<TSoapReplyReader> call(const QString& operation, const TSoapRequestWriter& w)
    {
        // Has to come before Execute, since it gives the transport the SOAP action and the
        // creates-a-record flag for this post. For AddOrderAlbum the flag is true, for GetChannels
        // false.
        fTransport.BeforeExecute(LumLabSoapAction(operation), createsRecord(operation));
        const QByteArray reply = fTransport.Execute(w.ToBytes());
        // The reader gets the same operation name and namespace as the request writer. It outlives
        // the local reply, so it must not depend on a reference to that variable.
        return std::make_unique<TSoapReplyReader>(operation, LabNs::Service, reply);
    }

    // Shared by all operations of this client, and each call sets it up anew before posting. No
    // lock is taken around the two steps in call(), so calls on one client must not overlap.
    THTTPReqResp fTransport;
};

} // namespace

// Makes a new client on each call, even for a URL used before, so settings made through
// Transport() on one are not made on another. Copies of the returned pointer share one client,
// which lives until the last of them is gone.
ILumLabServicePtr GetILumLabService(const QString& url)
{
    return std::make_shared<TLumLabServiceClient>(url);
}
