// The demo's payment app: the payment client stand-in installed, taking the order and returning
// "paid" (9000). KALIMORA_PAYMENT_APP chooses another answer for a hand try: "missing" (not
// installed), "refuses" (the signature is refused) or a status code the payment app returns with
// (6001: the user cancelled). Tests script their own.
//
// Main thread only.
#pragma once

void scriptPaymentStandInForDemo();
