#pragma once

#include "platform/widgets/QueryTableModel.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>

// Controls of the maintenance dialogs, created with the object names the code and the tests
// find them by.

template <typename Control> Control* criaControle(QWidget* pai, const char* nome) {
    auto* controle = new Control(pai);
    controle->setObjectName(nome);
    return controle;
}

inline QFrame* criaPainel(QWidget* pai, const char* nome) {
    auto* painel = criaControle<QFrame>(pai, nome);
    painel->setFrameShape(QFrame::StyledPanel);
    return painel;
}

inline QPushButton* criaBotao(QWidget* pai, const char* nome, const QString& titulo) {
    auto* botao = criaControle<QPushButton>(pai, nome);
    botao->setText(titulo);
    return botao;
}

// A choice among code values shown by their captions; nothing is chosen at first.
inline QComboBox* criaEscolha(QWidget* pai, const char* nome, const CodeCaptions& opcoes) {
    auto* escolha = criaControle<QComboBox>(pai, nome);
    for (const CodeCaption& opcao : opcoes)
        escolha->addItem(opcao.caption, opcao.code);
    escolha->setCurrentIndex(-1);
    return escolha;
}

inline bool teclaEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
