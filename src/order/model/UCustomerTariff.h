#pragma once
// TCustomerTariff: which price steps of a format the customer is shown.
// A format's price list may offer its steps both in money and in packs;
// steps of different ways of paying do not compare, and the customer's
// account decides which way applies to him.
#include "UCatalogueLists.h"

class IMainFrame;

class TCustomerTariff {
public:
    // The customer account's way of paying; Undef without an account.
    static Tarif_TypeTarif Of(IMainFrame* main);
    // The cheapest step (the first of equal ones) among the steps paid the
    // customer's way; a list without such steps answers among the steps
    // of its first step's way. Null for an empty or missing list.
    static Tarif2* MinimumPrice(const TTarifList* list, Tarif_TypeTarif customerType);
    static Tarif2* MinimumPrice(IMainFrame* main, const TTarifList* list);
};
